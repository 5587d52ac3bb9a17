#include "LfClipper.h"

#include "../Tolvarine5_V0_23Vun.h"

void lfClipperInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    resetStageState (x.lfClipper);
}

void lfClipperStep (const ModelTunables&, ModelSignals& s, ModelStates&, ModelOutputs&) noexcept
{
    // Not built yet: passes the signal through.
    s.lfClipper.lfClipperOut[0] = s.widebandCompressor.widebandCompressorOut[0];
    s.lfClipper.lfClipperOut[1] = s.widebandCompressor.widebandCompressorOut[1];
}

void lfClipperUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}
