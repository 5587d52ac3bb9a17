#include "Tolvarine5_V0_23Vun.h"

namespace
{
// The stage constants take their table values from their own records; the sixteen user tunables
// start here, until the engine wrapper writes them.
constexpr ModelTunables makeTable() noexcept
{
    ModelTunables t {};

    t.randomSeed = 0.0;

    t.modelGain = 1.0;
    t.gateToZero = 1.0;
    t.drive = 15.0;
    t.density = 0.4;
    t.detail = 0.3;
    t.lows = 1.0;
    t.highs = 1.0;
    t.freezeGate = 0.03162;
    t.outputGain = 1.0;
    t.lufsTarget = 0.316228;
    t.truePeak = 0.891251;
    t.tolvarineBass = 0.0;
    t.lufsDrive = 0.8;
    t.dualMonoMode = 0.0;
    t.musicMode = 1.0;
    t.codec = 0.0;
    t.monoBass = 1.0;

    return t;
}
} // namespace

const ModelTunables Tolvarine5_V0_23Vun_P = makeTable();
