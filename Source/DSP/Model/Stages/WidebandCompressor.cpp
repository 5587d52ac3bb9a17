#include "WidebandCompressor.h"

#include "../Tolvarine5_V0_23Vun.h"

void widebandCompressorInit (const ModelTunables&, ModelSignals&, ModelStates& x, ModelOutputs&) noexcept
{
    auto& st = x.widebandCompressor;

    resetStageState (st);
    st.inputDcBlocker.init();
    st.outputDcBlocker.init();
}

void widebandCompressorStep (const ModelTunables&, ModelSignals& s, ModelStates&, ModelOutputs&) noexcept
{
    // Not built yet: passes the signal through.
    s.widebandCompressor.widebandCompressorOut[0] = s.leveller.levellerOut[0];
    s.widebandCompressor.widebandCompressorOut[1] = s.leveller.levellerOut[1];
}

void widebandCompressorUpdate (const ModelTunables&, ModelSignals&, ModelStates&, ModelOutputs&) noexcept
{
}
