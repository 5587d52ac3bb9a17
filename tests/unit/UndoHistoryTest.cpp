// The parameter state writes every parameter change into its tree through the undo manager, so
// each change a host's automation makes becomes an undoable action. Nothing in the plug-in undoes,
// and automation never begins a new transaction: the history must still stay within the undo
// manager's limits, however long the plug-in runs.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <random>

TEST (UndoHistory, HostAutomationKeepsTheHistoryWithinItsLimits)
{
    DirevezuzU2vAudioProcessor processor;
    auto* undoManager = processor.apvts.undoManager;
    ASSERT_NE (undoManager, nullptr);

    const auto& parameters = static_cast<juce::AudioProcessor&> (processor).getParameters();
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> anyValue (0.0f, 1.0f);

    // Each round changes every parameter; 500 rounds would hold far more than the 30000 units of
    // history the undo manager is meant to keep (some 470000).
    for (int round = 0; round < 500; ++round)
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (anyValue (rng));

        // The parameter state writes the changes into its tree (its timer does so ten times a
        // second; copying the state does it at once), and the message thread runs on.
        processor.apvts.copyState();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    RecordProperty ("storedUnits", undoManager->getNumberOfUnitsTakenUpByStoredCommands());

    // The manager's 30000 units, and the transaction under way.
    EXPECT_LE (undoManager->getNumberOfUnitsTakenUpByStoredCommands(), 32000);
}
