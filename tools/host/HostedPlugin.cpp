/*
 * Hosts a VST 3 plug-in through the framework's hosting for command-line use. The constructor
 * loads the first plug-in type in the bundle at 48 kHz with 512-sample blocks, then describes each
 * parameter as a HostParameter whose plain range, step and default come from the plug-in's own
 * value texts. apply turns named plain values into normalised ones and checks every setting and
 * the bypass request before it changes anything; it then restores an optional preset, sets the
 * values and may engage host bypass. prepare sets the layout and rate and waits for the latency to
 * settle, process needs a prior prepare, and release undoes prepare and also runs on destruction.
 */
#include "HostedPlugin.h"

#include "ComponentLatency.h"
#include "Presets.h"

#include "HostError.h"
#include "StateBlob.h"

#include <cmath>

namespace dzhost
{
namespace
{
// The length cap passed for every parameter name and value text.
constexpr int maximumTextLength = 1024;

juce::String describeRange (const HostParameter& p)
{
    return juce::String (p.minimum) + " to " + juce::String (p.maximum);
}

// The plain value one step above the minimum, found as the first normalised value whose text
// differs from the minimum's: the parameter snaps to its step, and its text shows that step.
std::optional<double> probeStep (const HostParameter& p)
{
    // If the texts at both ends are equal, no step can be seen in the text, so there is nothing to
    // probe.
    const auto first = p.textOf (0.0f);

    if (p.textOf (1.0f) == first)
        return std::nullopt;

    // Bisection keeps same at a point whose text equals the minimum's and different at one whose
    // text does not. It stops after 64 halvings or when floats can no longer split the gap,
    // leaving different just past the first change of text.
    float same = 0.0f, different = 1.0f;

    for (int i = 0; i < 64; ++i)
    {
        const auto middle = same + (different - same) * 0.5f;

        if (middle <= same || middle >= different)
            break;

        if (p.textOf (middle) == first)
            same = middle;
        else
            different = middle;
    }

    const auto span = p.maximum - p.minimum;
    // The plain step is read back from the text at that point and rounded to 1e-9. For example, a
    // 0 to 10 range shown with one decimal first reads "0.1" near 0.05, which gives a step of 0.1.
    const auto step = std::round (std::abs (p.plainOf (different) - p.plainOf (0.0f)) * 1.0e9) / 1.0e9;

    // A step that would cut the range into more than a million pieces is treated as continuous.
    if (step <= 0.0 || span / step > 1.0e6)
        return std::nullopt; // finer than any step a user would type: continuous

    const auto steps = span / step;

    // The range must be a whole number of steps within a relative 1e-6: 10 / 0.1 = 100 keeps the
    // step, but 10 / 0.3 ≈ 33.3 drops it.
    if (std::abs (steps - std::round (steps)) > 1.0e-6 * steps)
        return std::nullopt;

    return step;
}
} // namespace

//==============================================================================
double HostParameter::plainOf (float normalised) const
{
    // Parsing the displayed text gives the plain value in the plug-in's own units; stepped
    // parameters without numeric text fall back to a step index (4 steps at 0.5 gives 2), and all
    // others to a linear map across the range.
    if (hasNumericText)
        if (const auto value = parseNumber (textOf (normalised)))
            return *value;

    if (stepCount > 0)
        return std::round (static_cast<double> (normalised) * stepCount);

    return minimum + static_cast<double> (normalised) * (maximum - minimum);
}

juce::String HostParameter::textOf (float normalised) const
{
    return parameter->getText (normalised, maximumTextLength);
}

float HostParameter::normalisedOf (double plain) const
{
    // The tolerance is 1e-9 of the span, or at least 1e-9, so for example a range of 0 to 100
    // accepts values up to 1e-7 outside it.
    const auto tolerance = 1.0e-9 * juce::jmax (1.0, maximum - minimum);

    if (plain < minimum - tolerance || plain > maximum + tolerance)
        throw HostError ("the value " + juce::String (plain) + " of \"" + name + "\" is out of range ("
                         + describeRange (*this) + ")");

    // Numeric parameters let the plug-in parse the plain value written as text, and the result is
    // clamped to 0..1.
    if (hasNumericText)
        return juce::jlimit (0.0f, 1.0f, parameter->getValueForText (juce::String (plain)));

    // Stepped parameters without numeric text accept only whole step indices: 3 of 4 steps gives
    // 0.75, while 2.5 throws.
    if (stepCount > 0)
    {
        if (std::abs (plain - std::round (plain)) > 1.0e-9)
            throw HostError ("\"" + name + "\" takes the whole numbers " + describeRange (*this) + ", not "
                             + juce::String (plain));

        return static_cast<float> (std::round (plain) / stepCount);
    }

    return static_cast<float> ((plain - minimum) / (maximum - minimum));
}

//==============================================================================
HostedPlugin::HostedPlugin (const juce::File& bundle)
{
    if (! bundle.isDirectory())
        throw HostError ("no VST 3 bundle at " + bundle.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        throw HostError ("no VST 3 plug-in found in " + bundle.getFullPathName());

    pluginDescription = *found.getFirst();

    juce::String error;
    // The instance is created at 48 kHz with 512-sample blocks; prepare later sets the rate and
    // block size actually used.
    plugin = format.createInstanceFromDescription (pluginDescription, 48000.0, 512, error);

    if (plugin == nullptr)
        throw HostError ("cannot load " + pluginDescription.name + ": "
                         + (error.isEmpty() ? juce::String ("unknown reason") : error));

    describeParameters();
}

HostedPlugin::~HostedPlugin() { release(); }

void HostedPlugin::describeParameters()
{
    const auto& all = plugin->getParameters();
    auto* bypass = plugin->getBypassParameter();

    for (int i = 0; i < all.size(); ++i)
    {
        HostParameter p;
        p.parameter = all[i];
        p.index = i;
        p.name = p.parameter->getName (maximumTextLength);
        p.label = p.parameter->getLabel();
        p.isBypass = p.parameter == bypass;
        p.isAutomatable = p.parameter->isAutomatable();
        p.isDiscrete = p.parameter->isDiscrete();
        // A discrete parameter reporting 3 states gets stepCount 2, i.e. normalised values 0, 0.5
        // and 1; a continuous parameter gets 0.
        p.stepCount = p.isDiscrete ? juce::jmax (0, p.parameter->getNumSteps() - 1) : 0;

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p.parameter))
            p.vst3Id = hosted->getParameterID();

        const auto low = parseNumber (p.textOf (0.0f));
        const auto high = parseNumber (p.textOf (1.0f));
        p.hasNumericText = low.has_value() && high.has_value();

        // The range comes from the texts at 0 and 1, with min and max taken so that a parameter
        // whose text falls as its value rises still gets minimum ≤ maximum.
        if (p.hasNumericText)
        {
            p.minimum = juce::jmin (*low, *high);
            p.maximum = juce::jmax (*low, *high);
        }
        else if (p.stepCount > 0)
        {
            p.maximum = p.stepCount;
        }

        // For stepped parameters the step is the span divided by the step count, e.g. 0 to 12 with
        // stepCount 4 gives 3; only continuous numeric parameters are probed.
        if (p.stepCount > 0)
            p.step = (p.maximum - p.minimum) / p.stepCount;
        else if (p.hasNumericText)
            p.step = probeStep (p);

        // The defaults come last because plainOf reads hasNumericText, stepCount and the range set
        // above.
        p.defaultNormalised = p.parameter->getDefaultValue();
        p.defaultText = p.textOf (p.defaultNormalised);
        p.defaultPlain = p.plainOf (p.defaultNormalised);

        hostParameters.push_back (p);
    }
}

// Parameters are matched by display name, and on a duplicate name the first one wins.
const HostParameter* HostedPlugin::findParameter (const juce::String& name) const
{
    for (const auto& p : hostParameters)
        if (p.name == name)
            return &p;

    return nullptr;
}

const HostParameter* HostedPlugin::bypassParameter() const
{
    for (const auto& p : hostParameters)
        if (p.isBypass)
            return &p;

    return nullptr;
}

std::vector<AppliedSetting> HostedPlugin::apply (const InstanceOptions& options)
{
    struct Pending
    {
        const HostParameter* parameter;
        float normalised;
    };

    std::vector<Pending> pending;

    for (const auto& setting : options.settings)
    {
        // Each setting is converted up front, so an unknown name or an out-of-range value throws
        // before the plug-in is touched.
        const auto* p = findParameter (setting.parameterId);

        if (p == nullptr)
        {
            juce::StringArray names;

            for (const auto& known : hostParameters)
                names.add ("\"" + known.name + "\"");

            throw HostError ("unknown parameter ID \"" + setting.parameterId + "\"; the plug-in has "
                             + names.joinIntoString (", "));
        }

        pending.push_back ({ p, p->normalisedOf (setting.plainValue) });
    }

    const auto* bypass = bypassParameter();

    if (options.hostBypass && bypass == nullptr)
        throw HostError ("the plug-in has no host bypass parameter");

    // The preset is read and decoded before any parameter is set, so a failure there also leaves
    // the plug-in unchanged.
    const auto presetDocument = options.preset.isNotEmpty() ? readPresetDocument (options.preset) : juce::String();

    std::vector<AppliedSetting> applied;

    // The preset state is restored before the single settings so that explicit values override it,
    // and host bypass is applied last.
    if (presetDocument.isNotEmpty())
    {
        setComponentState (componentStateFromPreset (presetDocument));
        applied.push_back ({ "preset", 0.0f, options.preset });
    }

    for (const auto& change : pending)
    {
        change.parameter->parameter->setValue (change.normalised);
        applied.push_back ({ change.parameter->name, change.normalised, change.parameter->textOf (change.normalised) });
    }

    if (options.hostBypass)
    {
        bypass->parameter->setValue (1.0f);
        hostBypassed = true;
    }

    return applied;
}

bool HostedPlugin::acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return plugin->checkBusesLayoutSupported (layout);
}

void HostedPlugin::prepare (double sampleRate, int maximumBlockSize, int channels)
{
    // Resources from any earlier prepare are released first, so the plug-in can be prepared again
    // at a new rate.
    release();

    if (channels < 1 || channels > 2)
        throw HostError ("only mono and stereo are processed, not " + juce::String (channels) + " channels");

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // Input and output get the same set, so mono goes to mono and stereo to stereo.
    if (! plugin->setBusesLayout (layout))
        throw HostError ("the plug-in refused the " + layoutName (set) + " layout");

    plugin->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    plugin->prepareToPlay (sampleRate, maximumBlockSize);

    // The plug-in works out its latency for the rate while it is prepared, which the framework's
    // hosting does after it has read the latency; the plug-in's change message then comes from the
    // plug-in's own message thread, in its own time. Let the message loop run until the instance's
    // latency is the one the plug-in reports now (at once when it did not change), so that no
    // caller reads the latency of an earlier rate.
    if (const auto reported = readReportedLatency (*plugin))
    {
        // The wait allows 10 s, pumping the message loop 5 ms at a time so that the plug-in's
        // latency change can arrive.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (plugin->getLatencySamples() != *reported)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                throw HostError ("the host's latency did not follow the plug-in's within 10 s: "
                                 + juce::String (plugin->getLatencySamples()) + " samples, the plug-in reports "
                                 + juce::String (*reported));

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    prepared = true;
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    jassert (prepared);

    // Host bypass goes through the framework's bypassed processing rather than the plug-in's
    // normal path.
    if (hostBypassed)
        plugin->processBlockBypassed (buffer, midi);
    else
        plugin->processBlock (buffer, midi);

    // The MIDI buffer is cleared after every block so that no event is delivered twice.
    midi.clear();
}

void HostedPlugin::release()
{
    // releaseResources runs only after a successful prepare, and once per prepare even when
    // release is called repeatedly.
    if (prepared)
        plugin->releaseResources();

    prepared = false;
}

juce::MemoryBlock HostedPlugin::getComponentState()
{
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    // The framework's host state is converted to the bare component state, which setComponentState
    // turns back the other way.
    return componentStateFromHostState (hostState);
}

void HostedPlugin::setComponentState (const juce::MemoryBlock& blob)
{
    const auto hostState = hostStateFromComponentState (blob);
    plugin->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
}

//==============================================================================
juce::String layoutName (const juce::AudioChannelSet& set)
{
    // Gives the short names used in messages, and falls back to the framework's description for
    // other sets.
    if (set == juce::AudioChannelSet::mono())
        return "mono";

    if (set == juce::AudioChannelSet::stereo())
        return "stereo";

    if (set == juce::AudioChannelSet::create5point1())
        return "5.1";

    if (set.isDisabled())
        return "disabled";

    return set.getDescription();
}
} // namespace dzhost
