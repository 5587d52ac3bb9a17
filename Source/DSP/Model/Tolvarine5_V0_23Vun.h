#pragma once

// Tolvarine4_KW3q, the signal model: a fixed block-diagram computation that turns one stereo input
// sample into one stereo output sample and a set of meter readings, in double precision. Every
// filter, time constant and frequency is designed for 48 kHz; the model is never told the host's
// sample rate. Plain C++: no allocation, no locks, no exceptions; every state lives in the object.
//
// Records
//   ModelOutputs   rewritten by every step: band, limiter and leveller gains (dB), sync level, gate
//                  flags and the processed pair. During a step, before the meter stage writes them,
//                  limiterGainDb carries the monoBass tunable and levellerGainDb the dualMonoMode
//                  tunable; stages that need these two settings read them there.
//   ModelSignals   block signals: values that pass between stages within one step. The input pair,
//                  then the copies of modelGain and the user tunables (each times modelGain, made at
//                  the start of the step: stages read these copies, never the tunable record's user
//                  entries), then one record per stage.
//   ModelStates    everything carried from one step to the next: the random source and one record
//                  per stage (its filter objects, followers, flags, rings and section states).
//   ModelRunTime   error status, slow-task counter, stop request.
//   ModelTunables  one constants record per stage, then modelGain and the sixteen user tunables.
//                  Each model object owns a copy of the table Tolvarine5_V0_23Vun_P; only
//                  initialize and the engine wrapper's setters write it.
//
// Stage conventions. Each stage lives in Stages/<Stage>.h/.cpp and declares:
//   <Stage>Constants  its entries of the tunable record, with the table values as default member
//                     initialisers (coefficients, gains, thresholds, rates, switches, hysteresis
//                     widths as ModelMath::fixedPoint values);
//   <Stage>Signals    what it produces within a step, for itself and for the stages after it;
//   <Stage>State      what it carries to the next step. States and signals are plain data without
//                     initialisers: construction zeroes them. The sub-record `kept` holds the
//                     states that only construction zeroes (the section states of the stage's
//                     fixed-coefficient filters, and whatever else the stage says initialize leaves
//                     alone); initialize resets everything else;
//   and three functions with one signature, all noexcept:
//     <stage>Init    called by initialize(): resetStageState(), then sets up the stage's objects;
//     <stage>Step    the stage's computation, called in signal order (see step());
//     <stage>Update  the stage's end-of-step update, called after every Step and the output
//                    samples, in the same stage order.
//   Each record is one member of the aggregate record, named after the stage (one line there).
//
// What a stage reads
//   Signals of this step from the stages before it. States of any stage: a state owned by a stage
//   that comes later in the step holds the value the previous step left ("the previous step's
//   value"), as long as its owner writes it in its own Step or Update. A state that the stages after
//   its owner must still see with the previous step's value (ring inputs, detector and control
//   states, delay lines, values kept from one and two steps back) is written in the owner's Update.
//   The random value drawn by the output stage is the next step's randomValue.
//
// Stages that are not built yet pass the signal through: output equals input, gains 0 dB, no gate.

#include "Primitives/RandomSource.h"
#include "Stages/BandControl.h"
#include "Stages/BandGates.h"
#include "Stages/BandSections.h"
#include "Stages/BandStage.h"
#include "Stages/CodecStage.h"
#include "Stages/HfLimiter.h"
#include "Stages/InputStage.h"
#include "Stages/LfClipper.h"
#include "Stages/Leveller.h"
#include "Stages/OutputLimiter.h"
#include "Stages/OutputStage.h"
#include "Stages/WidebandCompressor.h"

#include <cstdint>
#include <type_traits>

struct ModelOutputs
{
    double bandGainDb[4];  // gains of processing bands 1 (lowest) to 4, in dB
    double limiterGainDb;  // gain of the output limiter, in dB
    double levellerGainDb; // gain of the loudness leveller, in dB
    double syncLevel;
    std::uint8_t gateFlags[5]; // 1 = gated: 0 the freeze gate, 1 to 4 the band gates
    double outLeft;
    double outRight;
};

struct ModelSignals
{
    double inLeft;
    double inRight;

    double modelGain;
    double gateToZero;
    double drive;
    double density;
    double detail;
    double lows;
    double highs;
    double freezeGate;
    double outputGain;
    double lufsTarget;
    double truePeak;
    double tolvarineBass;
    double lufsDrive;
    double musicMode;
    double codec;

    InputStageSignals inputStage;
    BandStageSignals bandStage;
    CodecStageSignals codecStage;
    HfLimiterSignals hfLimiter;
    LevellerSignals leveller;
    BandGatesSignals bandGates;
    BandSectionsSignals bandSections;
    WidebandCompressorSignals widebandCompressor;
    LfClipperSignals lfClipper;
    OutputLimiterSignals outputLimiter;
    BandControlSignals bandControl;
    OutputStageSignals outputStage;
};

struct ModelStates
{
    RandomSource random; // seed and randomValue

    InputStageState inputStage;
    BandStageState bandStage;
    CodecStageState codecStage;
    HfLimiterState hfLimiter;
    LevellerState leveller;
    BandGatesState bandGates;
    BandSectionsState bandSections;
    WidebandCompressorState widebandCompressor;
    LfClipperState lfClipper;
    OutputLimiterState outputLimiter;
    BandControlState bandControl;
    OutputStageState outputStage;
};

struct ModelRunTime
{
    const char* errorStatus;
    std::uint16_t slowTaskCounter; // steps, 0 to 1023
    bool stopRequested;
};

struct ModelTunables
{
    InputStageConstants inputStage;
    BandStageConstants bandStage;
    CodecStageConstants codecStage;
    HfLimiterConstants hfLimiter;
    LevellerConstants leveller;
    BandGatesConstants bandGates;
    BandSectionsConstants bandSections;
    WidebandCompressorConstants widebandCompressor;
    LfClipperConstants lfClipper;
    OutputLimiterConstants outputLimiter;
    BandControlConstants bandControl;
    OutputStageConstants outputStage;

    double randomSeed; // the value the random source is seeded from

    double modelGain;
    double gateToZero;
    double drive;
    double density;
    double detail;
    double lows;
    double highs;
    double freezeGate;
    double outputGain;
    double lufsTarget;
    double truePeak;
    double tolvarineBass;
    double lufsDrive;
    double dualMonoMode;
    double musicMode;
    double codec;
    double monoBass;
};

static_assert (std::is_trivial_v<ModelOutputs> && std::is_trivial_v<ModelSignals> && std::is_trivial_v<ModelStates>
                   && std::is_trivial_v<ModelRunTime>,
               "the model's records are plain data that construction zeroes");
static_assert (std::is_trivially_copyable_v<ModelTunables>, "the tunable record is plain data");

// The table of initial values: the state of a freshly constructed model's tunable record.
extern const ModelTunables Tolvarine5_V0_23Vun_P;

class Tolvarine4_KW3q
{
public:
    // Clears the outputs, signals, states and run-time record and copies the table of initial
    // values into the object's own tunable record.
    Tolvarine4_KW3q() noexcept;

    // Brings the model to its starting state: the random source, the stage states and the filter
    // objects start again; the states the stages keep (fixed filter sections) carry on, and the
    // outputs, signals and slow-task counter are left as they are.
    void initialize() noexcept;

    // Computes one stereo sample from inLeft, inRight and the tunables into the outputs.
    void step() noexcept;

    // Releases the model before destruction; it is not stepped afterwards.
    void terminate() noexcept;

    // Back to the state of a freshly constructed and initialised model, keeping the tunables as
    // they are now. Allocates nothing.
    void restart() noexcept;

    ModelRunTime& getRTM() noexcept { return runTime; }
    ModelSignals& getInputs() noexcept { return signals; }
    ModelOutputs& getOutputs() noexcept { return outputs; }
    ModelTunables& getParameters() noexcept { return tunables; }
    const ModelRunTime& getRTM() const noexcept { return runTime; }
    const ModelSignals& getInputs() const noexcept { return signals; }
    const ModelOutputs& getOutputs() const noexcept { return outputs; }
    const ModelTunables& getParameters() const noexcept { return tunables; }
    // The work states, read-only, for diagnostics and tests.
    const ModelStates& getStates() const noexcept { return states; }

private:
    ModelOutputs outputs;
    ModelSignals signals;
    ModelStates states;
    ModelRunTime runTime;
    ModelTunables tunables;

    void clearRecords() noexcept;
};
