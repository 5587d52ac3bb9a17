#pragma once

#include "../Primitives/DCBlocker.h"
#include "StageSupport.h"

// Wideband compressor: the leveller's output over its slow divisor (in dual-mono mode the
// leveller core instead), a high-passed level detector, a slow gain-reduction level with a fast
// over-gate, the gain 1 / (1 + W) with +4 dB make-up, and DC blocking.

struct WidebandCompressorConstants
{
};

struct WidebandCompressorSignals
{
    double widebandCompressorOut[2]; // after the output DC blocker
    double widebandGainTerm[2];      // W of the gain 1 / (1 + W)
};

struct WidebandCompressorState
{
    DCBlocker inputDcBlocker;
    DCBlocker outputDcBlocker;

    // Zeroed only by construction: initialize leaves these as they are.
    struct Kept
    {
    } kept;
};

void widebandCompressorInit (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void widebandCompressorStep (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
void widebandCompressorUpdate (const ModelTunables& p, ModelSignals& s, ModelStates& x, ModelOutputs& y) noexcept;
