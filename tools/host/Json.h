#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace dzhost
{
// A JSON object of these properties, in this order.
inline juce::var toJson (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();

    for (const auto& [key, value] : properties)
        object->setProperty (key, value);

    return juce::var (object);
}
} // namespace dzhost
