/*
 * Soak-tests a hosted limiter plug-in one sample rate at a time, with seeded random input in
 * randomly sized blocks. Along the way it automates parameters, switches the host's bypass and
 * saves and restores state. RateRun drives one rate: MaterialSource makes the input, Automation
 * draws and sends values, CeilingWindow gives each stereo output sample its bound, and
 * DelayedInput gives the expected mono output. Timing histograms, resident-memory readings and a
 * shared Violations tally feed each rate's JSON report. runSoak chains the rates, passing on
 * whether the previous rate ended bypassed.
 */
#include "Soak.h"

#include "HostError.h"
#include "Json.h"
#include "ProgrammeGenerator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace dzhost
{
namespace
{
// The limiter holds peaks 0.85 dB under the True Peak setting (0.906776 times it); Master Out then
// scales its output. Their product is the output ceiling.
constexpr double limiterCeilingTrim = 0.906776;
// These exact names are looked up among the plug-in's parameters. Automation throws if either one
// is missing, because the ceiling cannot be computed without both.
const juce::String truePeakParameter = "True Peak dBFS";
const juce::String masterOutParameter = "Master Out";

// The plug-in crossfades into and out of bypass over 50 ms; while it does, and while bypassed, the
// dry input reaches the output, so the ceiling does not apply.
constexpr double bypassRampSeconds = 0.05;

// Timing: blocks shorter than this are dominated by the per-block cost of hosting, not by the
// per-sample work that a denormal slow-down would inflate.
constexpr int timingMinimumBlock = 256;
constexpr int timingMinimumBlocks = 5; // per group compared; fewer give no verdict
// A median ratio above this is a violation, whether quiet against programme or end against start.
// So 30 ns against 9 ns fails, while 27 ns against 9 ns (exactly 3.0) passes.
constexpr double allowedSlowdown = 3.0;
// run() also clips this to a quarter of the rate's samples, so a 40 s run compares its first 10 s
// with its last 10 s.
constexpr double driftWindowSeconds = 60.0; // the first and the last minute (or quarter) of a rate

// Memory: measured from the end of the warm-up (this share of each rate's run) to its end.
constexpr double warmUpShare = 0.2;
// 2 shifted left by 20 bits, that is 2 MiB.
constexpr juce::int64 allowedGrowthBytes = juce::int64 (2) << 20;
// About this many resident-size readings are taken per rate, which is why the trace's storage is
// reserved up front.
constexpr int residentSamplesPerRate = 200;

// How often the message thread gets to run its queue and timers, as a host's would.
constexpr double messagePumpSeconds = 0.05;

// Violations keeps the full text of only this many violations of each kind; the rest are only
// counted.
constexpr int maxMessagesPerKind = 5;
// The Settings arrays have this fixed size, so drawing and sending values never allocates.
// Automation refuses a plug-in with more lanes than this.
constexpr int maxParameters = 64;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer, resident memory is recorded but never judged, because the sanitizer
// changes how memory is allocated and released.
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

// Converts decibels to a linear gain: -6 dB gives about 0.501 and +20 dB gives 10.
double gainOf (double decibels) { return std::pow (10.0, decibels / 20.0); }

// Converts a gain to decibel text. A gain of zero or less prints -inf instead of taking log10 of
// it.
juce::String decibels (double gain, int places = 2)
{
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), places) : juce::String ("-inf");
}

// Works like decibels() but for the JSON report: a gain of zero becomes an empty var instead of
// minus infinity.
juce::var decibelsOrNull (double gain) { return gain > 0.0 ? juce::var (20.0 * std::log10 (gain)) : juce::var(); }

//==============================================================================
// A small generator (splitmix64): the same seed gives the same run on every machine.
class Random
{
public:
    explicit Random (juce::uint64 seed) : state (seed) {}

    // Each call adds a fixed constant to the state and scrambles the result with xor-shifts and
    // multiplications. The whole sequence therefore depends only on the seed.
    juce::uint64 bits()
    {
        state += 0x9e3779b97f4a7c15ull;
        auto z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Keeps the top 53 of the 64 bits and scales them into [0, 1), evenly spaced at a double's
    // full precision.
    double uniform() { return static_cast<double> (bits() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform (double low, double high) { return low + (high - low) * uniform(); }
    // Every ratio is equally likely: logUniform (20, 5000) lands in 20-40 as often as in
    // 2500-5000. low must be positive.
    double logUniform (double low, double high) { return low * std::pow (high / low, uniform()); }
    // The clamp keeps the result within 0..count-1 even at the edge; count must be at least 1.
    int below (int count) { return juce::jlimit (0, count - 1, static_cast<int> (uniform() * count)); }
    bool chance (double probability) { return uniform() < probability; }

private:
    juce::uint64 state;
};

//==============================================================================
enum class Material
{
    // The order of these values is shared by materialWeights, materialKey, firstTurns and
    // RateRun's per-material stats, all of which index by the enum's value.
    programme,
    silence,
    nearSilence,
    subnormal,
    square,
    dc,
    impulses,
    noise
};

// Must equal the number of Material values; the weights, the first turns and the stats are all
// sized by it.
constexpr int numMaterials = 8;

// How often each material is chosen once every one has had its turn, in percent.
constexpr std::array<int, numMaterials> materialWeights { 45, 12, 8, 5, 8, 7, 7, 8 };

// Gives the JSON key used for each material in a rate's report.
const char* materialKey (Material m)
{
    static constexpr const char* keys[] { "programme", "silence", "nearSilence", "subnormal",
                                          "square",    "dc",      "impulses",    "noise" };
    return keys[static_cast<size_t> (m)];
}

// Silence, programme far below audibility and subnormal numbers: where the filters' states decay
// towards the denormal range.
bool isQuiet (Material m) { return m == Material::silence || m == Material::nearSilence || m == Material::subnormal; }

// randomPlacement draws an index below 4 or below 5, so independent is reachable only when it is
// allowed, because it is last.
enum class Placement
{
    alike,
    opposite,
    leftOnly,
    rightOnly,
    independent
};

const char* placementName (Placement p)
{
    static constexpr const char* names[] { "both channels alike", "channels in opposite polarity", "left only",
                                           "right only", "channels independent" };
    return names[static_cast<size_t> (p)];
}

// One stretch of input material.
struct Segment
{
    Material material = Material::silence;
    juce::int64 start = 0, end = 0;
    double level = 0.0; // programme, near-silence: gain; the others: amplitude (signed for DC)
    juce::int64 offset = 0; // programme, near-silence: where in the programme loop it starts
    double period = 0.0; // square: samples per cycle; impulses: samples between impulses
    Placement placement = Placement::alike;

    // Text for violation messages. A square's frequency is rate over period, so 48000 / 96 reads
    // 500.0 Hz. An impulse spacing of 480 samples at 48 kHz reads 10.00 ms.
    juce::String describe (double rate) const
    {
        switch (material)
        {
            case Material::programme:
                return "programme at " + decibels (level, 1) + " dB";
            case Material::silence:
                return "silence";
            case Material::nearSilence:
                return "near-silence (programme at " + decibels (level, 1) + " dB)";
            case Material::subnormal:
                return "noise of subnormal numbers";
            case Material::square:
                return "full-scale square wave at " + juce::String (rate / period, 1) + " Hz, "
                       + placementName (placement);
            case Material::dc:
                return "DC at " + juce::String (level, 4) + ", " + placementName (placement);
            case Material::impulses:
                return "full-scale impulses every " + juce::String (1000.0 * period / rate, 2) + " ms, "
                       + placementName (placement);
            case Material::noise:
                return "white noise peaking at " + decibels (level, 1) + " dBFS, " + placementName (placement);
        }

        // Reached only for a value outside the enum.
        return {};
    }
};

// Makes the input: a sequence of segments drawn as the run goes. Every material has one turn in a
// random order first, so that even a short run sees all of them; past half of the run comes one
// long silence, long enough for slow filter tails to decay towards the denormal range.
class MaterialSource
{
public:
    // Keeps references to the loop and to the rate run's own generator, so both must outlive the
    // source. Segment choices and sample noise draw from the same seeded stream as the automation.
    MaterialSource (const juce::AudioBuffer<float>& programmeLoop, double sampleRate, double seconds,
                    juce::int64 totalSamples, Random& randomSource)
        : loop (programmeLoop), rate (sampleRate), total (totalSamples), random (randomSource)
    {
        for (int i = 0; i < numMaterials; ++i)
            firstTurns[static_cast<size_t> (i)] = static_cast<Material> (i);

        // A Fisher-Yates shuffle that fixes the order of the first turns.
        for (int i = numMaterials - 1; i > 0; --i)
            std::swap (firstTurns[static_cast<size_t> (i)], firstTurns[static_cast<size_t> (random.below (i + 1))]);

        // Durations scale with the run length within bounds. A 160 s run gets 5 s first turns,
        // segments up to 8 s and a 16 s long silence. A 1 s run gets 0.0625 s, 0.1 s and 0.1 s.
        firstTurnSeconds = juce::jlimit (0.02, 5.0, seconds / 16.0);
        longestSeconds = juce::jlimit (0.1, 15.0, seconds / 20.0);
        longSilenceSeconds = juce::jlimit (0.02, 60.0, seconds / 10.0);
    }

    // Positions must arrive in increasing order without gaps. Segments are drawn as time passes
    // and are never revisited, and noise draws advance the shared generator.
    void fill (juce::AudioBuffer<float>& buffer, juce::int64 position, int numSamples)
    {
        const auto channels = buffer.getNumChannels();

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = position + i;

            // Starts new segments until one covers t. Each one begins where the last ended and
            // lasts at least one sample, so the loop ends.
            while (made == 0 || t >= current().end)
                startNext();

            const auto& s = current();
            const auto u = t - s.start;

            // Clearing first leaves silent the channels that place() does not write, such as the
            // other channel for left only or right only.
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, 0.0f);

            switch (s.material)
            {
                case Material::programme:
                case Material::nearSilence:
                {
                    // The loop wraps: with a 480000-sample loop, offset 479990 and u 20 read index
                    // 10. Channels beyond the loop's count reuse its channels in turn.
                    const auto index = static_cast<int> ((s.offset + u) % loop.getNumSamples());

                    for (int ch = 0; ch < channels; ++ch)
                        buffer.setSample (
                            ch, i, static_cast<float> (s.level * loop.getSample (ch % loop.getNumChannels(), index)));
                    break;
                }
                case Material::silence:
                    break;
                case Material::subnormal:
                    for (int ch = 0; ch < channels; ++ch)
                        buffer.setSample (ch, i, static_cast<float> (s.level * random.uniform (-1.0, 1.0)));
                    break;
                case Material::square:
                    // The first half of each cycle is +level and the second half -level. A period
                    // of 2 samples alternates on every sample.
                    place (buffer, i,
                           std::fmod (static_cast<double> (u), s.period) < 0.5 * s.period ? s.level : -s.level,
                           s.placement);
                    break;
                case Material::dc:
                    place (buffer, i, s.level, s.placement);
                    break;
                case Material::impulses:
                {
                    const auto period = static_cast<juce::int64> (s.period);
                    // Impulses alternate in sign: with period 480, u 0 gives +1, u 480 gives -1
                    // and u 960 gives +1 again. Every sample in between is 0.
                    const auto sign = (u / period) % 2 == 0 ? 1.0 : -1.0;
                    place (buffer, i, u % period == 0 ? sign * s.level : 0.0, s.placement);
                    break;
                }
                case Material::noise:
                    // Independent noise draws once per channel; every other placement shares one
                    // draw across channels.
                    if (s.placement == Placement::independent)
                        for (int ch = 0; ch < channels; ++ch)
                            buffer.setSample (ch, i, static_cast<float> (s.level * random.uniform (-1.0, 1.0)));
                    else
                        place (buffer, i, s.level * random.uniform (-1.0, 1.0), s.placement);
                    break;
            }
        }
    }

    // The segment that holds a sample, among the latest few; samples before the start belong to
    // the first segment.
    const Segment& segmentAt (juce::int64 sample) const
    {
        // Only the latest 16 segments are kept, and kept counts those that exist. Searching newest
        // first, the first segment that starts at or before the sample holds it.
        const auto kept = juce::jmin<juce::int64> (made, static_cast<juce::int64> (history.size()));

        for (juce::int64 k = 0; k < kept; ++k)
        {
            const auto& s = history[static_cast<size_t> ((made - 1 - k) % static_cast<juce::int64> (history.size()))];

            if (sample >= s.start)
                return s;
        }

        // No kept segment starts early enough. This is the oldest one kept, which is the very
        // first segment while no more than 16 have been made.
        return history[static_cast<size_t> ((made - kept) % static_cast<juce::int64> (history.size()))];
    }

    // The segment that fed all of [from, to), or null when the range crosses a boundary.
    const Segment* soleSegment (juce::int64 from, juce::int64 to) const
    {
        const auto& s = segmentAt (from);
        // Points into the history, so it stays valid only until the history ring wraps onto that
        // slot.
        return to <= s.end ? &s : nullptr;
    }

private:
    const juce::AudioBuffer<float>& loop;
    double rate;
    juce::int64 total;
    Random& random;

    // A ring of the latest segments. The checks look back latency samples, so a segment must still
    // be here when its delayed output comes out.
    std::array<Segment, 16> history {};
    juce::int64 made = 0;
    std::array<Material, numMaterials> firstTurns {};
    double firstTurnSeconds = 0.0, longestSeconds = 0.0, longSilenceSeconds = 0.0;
    // Makes sure the long silence happens once per run.
    bool longSilenceDone = false;

    const Segment& current() const
    {
        // Valid only once made > 0.
        return history[static_cast<size_t> ((made - 1) % static_cast<juce::int64> (history.size()))];
    }

    // Writes one sample's value to the channels its placement names. Independent is handled like
    // alike here, because noise deals with its own independent case before calling.
    static void place (juce::AudioBuffer<float>& buffer, int i, double value, Placement placement)
    {
        const auto v = static_cast<float> (value);
        const auto channels = buffer.getNumChannels();

        switch (placement)
        {
            case Placement::alike:
            case Placement::independent:
                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, v);
                break;
            case Placement::opposite:
                for (int ch = 0; ch < channels; ++ch)
                    buffer.setSample (ch, i, ch == 1 ? -v : v);
                break;
            case Placement::leftOnly:
                buffer.setSample (0, i, v);
                break;
            case Placement::rightOnly:
                // A mono buffer has no right channel, so right only leaves it silent.
                if (channels > 1)
                    buffer.setSample (1, i, v);
                break;
        }
    }

    // Walks the cumulative weights, which sum to 100. A draw of r = 50 passes programme (0-44) and
    // lands on silence (45-56).
    Material pick()
    {
        auto r = random.below (100);

        for (int m = 0; m < numMaterials; ++m)
        {
            r -= materialWeights[static_cast<size_t> (m)];

            if (r < 0)
                return static_cast<Material> (m);
        }

        // Reached only if the weights sum to less than 100.
        return Material::programme;
    }

    Placement randomPlacement (bool withIndependent)
    {
        return static_cast<Placement> (random.below (withIndependent ? 5 : 4));
    }

    // Appends the next segment where the previous one ended and draws its material, length and
    // parameters.
    void startNext()
    {
        Segment s;
        s.start = made == 0 ? 0 : current().end;
        double seconds = 0.0;

        // The first numMaterials segments follow the shuffled order, one turn each.
        if (made < numMaterials)
        {
            s.material = firstTurns[static_cast<size_t> (made)];
            seconds = firstTurnSeconds;
        }
        else if (! longSilenceDone && s.start >= total / 2)
        {
            // The first segment to start in the second half of the run is the long silence, once
            // only.
            s.material = Material::silence;
            seconds = longSilenceSeconds;
            longSilenceDone = true;
        }
        else
        {
            s.material = pick();
            // Drawn on a log scale between 0.1 s (less when longestSeconds is shorter) and
            // longestSeconds.
            seconds = random.logUniform (juce::jmin (0.1, longestSeconds), longestSeconds);
        }

        // At least one sample: 0.00001 s at 48 kHz rounds to 0 and is raised to 1.
        s.end = s.start + juce::jmax<juce::int64> (1, std::llround (seconds * rate));

        switch (s.material)
        {
            case Material::programme:
                // Gains from -30 to +20 dB on a loop that peaks at -3 dBFS. The loudest draws
                // therefore reach about +17 dBFS at the input.
                s.level = gainOf (random.uniform (-30.0, 20.0));
                s.offset = static_cast<juce::int64> (random.below (loop.getNumSamples()));
                break;
            case Material::nearSilence:
                // 100 to 140 dB below the programme's own level.
                s.level = gainOf (-random.uniform (100.0, 140.0));
                s.offset = static_cast<juce::int64> (random.below (loop.getNumSamples()));
                break;
            case Material::silence:
                break;
            case Material::subnormal:
                // Just under the smallest normal float, so the generated noise stays subnormal.
                s.level = 0.99 * static_cast<double> (std::numeric_limits<float>::min());
                break;
            case Material::square:
                s.level = 1.0;
                // 15 % of squares use a period of 2 samples. The rest fall between 20 Hz and 5 kHz
                // on a log scale; at 48 kHz a 500 Hz draw gives a period of 96 samples.
                s.period = random.chance (0.15) ? 2.0 : rate / random.logUniform (20.0, 5000.0);
                s.placement = randomPlacement (false);
                break;
            case Material::dc:
                // Half of the DC segments sit at full scale, with +1 and -1 equally likely; the
                // other half sit anywhere within -1..1.
                s.level = random.chance (0.5) ? (random.chance (0.5) ? 1.0 : -1.0) : random.uniform (-1.0, 1.0);
                s.placement = randomPlacement (false);
                break;
            case Material::impulses:
                s.level = 1.0;
                // Spacing is 2 ms to 0.5 s, rounded to whole samples and never below 2: at 48 kHz,
                // 10 ms gives 480.
                s.period = juce::jmax (2.0, std::round (random.logUniform (0.002, 0.5) * rate));
                s.placement = randomPlacement (false);
                break;
            case Material::noise:
                // Noise peaks at full scale, or 30 % of the time at twice full scale.
                s.level = random.chance (0.7) ? 1.0 : 2.0;
                s.placement = randomPlacement (true);
                break;
        }

        // Overwrites the oldest slot once 16 segments exist.
        history[static_cast<size_t> (made % static_cast<juce::int64> (history.size()))] = s;
        ++made;
    }
};

//==============================================================================
// The value of every automated parameter, plain and as sent.
struct Settings
{
    // Indexed by lane, in Automation's order. The plain value is the one the checks compare and
    // the ceiling is computed from.
    std::array<double, maxParameters> plain {};
    // The normalised value is the one handed to setValue.
    std::array<float, maxParameters> normalised {};
};

// Random automation of every parameter but the host's bypass, with plain values on each
// parameter's own steps, so that the value the plug-in holds is known exactly.
class Automation
{
public:
    // Builds one lane per parameter except the host's bypass, in the plug-in's order. Lane i is
    // slot i of every Settings.
    explicit Automation (const HostedPlugin& plugin)
    {
        for (const auto& p : plugin.parameters())
        {
            if (p.isBypass)
                continue;

            Lane lane;
            lane.parameter = &p;

            // A stepped parameter lists every step, so any value drawn is one the plug-in can hold
            // exactly. For example, minimum -20, maximum 0 and step 0.5 give 41 values.
            if (p.step && *p.step > 0.0)
            {
                const auto steps = static_cast<int> (std::llround ((p.maximum - p.minimum) / *p.step));

                for (int k = 0; k <= steps; ++k)
                {
                    // Rounds to 1e-9 so float noise in minimum + k * step, such as 0.1 * 3 giving
                    // 0.30000000000000004, does not carry into the plain value.
                    const auto plain = std::round ((p.minimum + k * *p.step) * 1.0e9) / 1.0e9;
                    lane.plain.push_back (plain);
                    lane.normalised.push_back (p.normalisedOf (plain));
                }
            }

            // Remembers the two lanes that the ceiling depends on.
            if (p.name == truePeakParameter)
                truePeakLane = lanes.size();
            else if (p.name == masterOutParameter)
                masterOutLane = lanes.size();

            lanes.push_back (std::move (lane));
        }

        // More lanes than maxParameters would not fit the fixed Settings arrays.
        if (lanes.size() > static_cast<size_t> (maxParameters))
            throw HostError ("the plug-in has " + juce::String (static_cast<int> (lanes.size()))
                             + " parameters; the soak automates at most " + juce::String (maxParameters));

        // A lane index left at its size_t maximum means no parameter had that name.
        const auto requireLane = [this] (size_t lane, const juce::String& name)
        {
            if (lane >= lanes.size())
                throw HostError ("the plug-in has no parameter \"" + name
                                 + "\"; the soak needs it to know the output ceiling");
        };

        requireLane (truePeakLane, truePeakParameter);
        requireLane (masterOutLane, masterOutParameter);
    }

    size_t size() const { return lanes.size(); }

    // A stepped lane draws one of its listed steps; a continuous lane draws uniformly between its
    // minimum and maximum.
    void randomise (Random& random, Settings& settings) const
    {
        for (size_t i = 0; i < lanes.size(); ++i)
        {
            const auto& lane = lanes[i];

            if (! lane.plain.empty())
            {
                const auto k = static_cast<size_t> (random.below (static_cast<int> (lane.plain.size())));
                settings.plain[i] = lane.plain[k];
                settings.normalised[i] = lane.normalised[k];
            }
            else
            {
                const auto& p = *lane.parameter;
                settings.plain[i] = random.uniform (p.minimum, p.maximum);
                settings.normalised[i] = p.normalisedOf (settings.plain[i]);
            }
        }
    }

    // Hands every value to the plug-in with the next block, as a host's automation does.
    void send (const Settings& settings) const
    {
        // Only normalised values are sent. The plug-in's mapping decides the plain value, which
        // firstDifference later reads back.
        for (size_t i = 0; i < lanes.size(); ++i)
            lanes[i].parameter->parameter->setValue (settings.normalised[i]);
    }

    // The values the host sees now, and the name of the first one that differs from `expected`.
    juce::String firstDifference (const Settings& expected, Settings& seen) const
    {
        juce::String difference;

        for (size_t i = 0; i < lanes.size(); ++i)
        {
            const auto& p = *lanes[i].parameter;
            // Reads back what the plug-in holds and converts it with the parameter's own mapping.
            seen.normalised[i] = p.parameter->getValue();
            seen.plain[i] = p.plainOf (seen.normalised[i]);

            // The tolerance is half a step for a stepped parameter, so a neighbouring step counts
            // as different. Otherwise it is 1e-4 of the range, so a range of 24 allows 0.0024.
            const auto tolerance = p.step ? 0.5 * *p.step : 1.0e-4 * (p.maximum - p.minimum);

            // Every lane's seen value is still filled in; only the first mismatch is named.
            if (difference.isEmpty() && std::abs (seen.plain[i] - expected.plain[i]) > tolerance)
                difference = p.name + " is " + p.textOf (seen.normalised[i]) + " instead of "
                             + p.textOf (expected.normalised[i]);
        }

        return difference;
    }

    double ceiling (const Settings& settings) const
    {
        // Gives the ceiling as a linear gain. True Peak -1 dB and Master Out 0 dB give 0.906776 *
        // 0.891 ≈ 0.808.
        return limiterCeilingTrim * gainOf (settings.plain[truePeakLane]) * gainOf (settings.plain[masterOutLane]);
    }

    juce::String describe (const Settings& settings) const
    {
        // Lists every lane as name = text, in lane order; this becomes part of each violation's
        // context.
        juce::String text;

        for (size_t i = 0; i < lanes.size(); ++i)
            text << (i > 0 ? ", " : "") << lanes[i].parameter->name << " = "
                 << lanes[i].parameter->textOf (settings.normalised[i]);

        return text;
    }

private:
    struct Lane
    {
        const HostParameter* parameter = nullptr;
        std::vector<double> plain; // every step, lowest first; empty for a continuous parameter
        std::vector<float> normalised;
    };

    std::vector<Lane> lanes;
    size_t truePeakLane = std::numeric_limits<size_t>::max();
    size_t masterOutLane = std::numeric_limits<size_t>::max();
};

//==============================================================================
// The ceiling that binds each output sample: the most permissive one in force over the window
// that reaches back from it. A limiter may apply a new ceiling at its input, so that the output
// follows it a look-ahead later; the window is the plug-in's latency long.
class CeilingWindow
{
public:
    // All four vectors share one size. cut and suffix are scratch space for forEachPiece and need
    // as many entries as the ring can hold.
    explicit CeilingWindow (int windowSamples)
        : window (juce::jmax (0, windowSamples))
        , ends (static_cast<size_t> (window) + 2)
        , ceilings (static_cast<size_t> (window) + 2)
        , cut (static_cast<size_t> (window) + 2)
        , suffix (static_cast<size_t> (window) + 2)
    {
    }

    // Calls check (from, to, bound) for consecutive pieces of the block [start, start + length)
    // processed under `ceiling`, then remembers the block.
    template <typename Check>
    void forEachPiece (juce::int64 start, int length, double ceiling, Check&& check)
    {
        // The remembered blocks that end within the window before this block starts, oldest first;
        // an earlier block binds samples up to `cut` (relative to start).
        size_t relevant = 0;

        // A remembered block ending at e still binds outputs up to e + window, that is up to
        // sample e - start + window of this block. Example: window 64, start 1000 and a block
        // ending at 980 give cut 44.
        for (size_t k = 0; k < count; ++k)
        {
            const auto slot = (first + k) % ends.size();

            if (ends[slot] > start - window)
            {
                cut[relevant] = ends[slot] - start + window;
                suffix[relevant] = ceilings[slot];
                ++relevant;
            }
        }

        // A suffix maximum from newest to oldest: suffix[k] becomes the highest ceiling of entry k
        // and every later entry. Later entries end later, so every entry from k on binds the piece
        // ending at cut[k].
        for (size_t k = relevant; k-- > 1;)
            suffix[k - 1] = juce::jmax (suffix[k - 1], suffix[k]);

        juce::int64 from = 0;

        // Pieces are [0, cut[0]), [cut[0], cut[1]) and so on, each bound by the higher of its
        // suffix and this block's ceiling. Example: ceilings 0.5 (cut 44) and 0.9 (cut 100),
        // current 0.7, length 128 give 0.9 up to 100, then 0.7.
        for (size_t k = 0; k < relevant && from < length; ++k)
        {
            const auto to = juce::jmin<juce::int64> (cut[k], length);

            if (to > from)
            {
                check (static_cast<int> (from), static_cast<int> (to), juce::jmax (ceiling, suffix[k]));
                from = to;
            }
        }

        // Samples past every cut answer to this block's ceiling alone. With a window of 0, no
        // earlier block is relevant and the whole block takes this path.
        if (from < length)
            check (static_cast<int> (from), length, ceiling);

        // The block is remembered only after its own samples are checked, so it binds only the
        // blocks that follow.
        remember (start + length, ceiling);
    }

private:
    juce::int64 window;
    std::vector<juce::int64> ends;
    std::vector<double> ceilings;
    std::vector<juce::int64> cut;
    std::vector<double> suffix;
    size_t first = 0, count = 0;

    // Drops blocks too old to bind any later output, then the oldest one if the ring is still
    // full, and appends this block.
    void remember (juce::int64 end, double ceiling)
    {
        // A block ending at or before end - window cannot reach past end, where the next block
        // starts.
        while (count > 0 && ends[first] <= end - window)
        {
            first = (first + 1) % ends.size();
            --count;
        }

        if (count == ends.size())
        {
            first = (first + 1) % ends.size();
            --count;
        }

        const auto slot = (first + count) % ends.size();
        ends[slot] = end;
        ceilings[slot] = ceiling;
        ++count;
    }
};

//==============================================================================
// The input as it was `delay` samples ago, for a layout that the plug-in passes through delayed.
class DelayedInput
{
public:
    // The ring holds delay samples, at least one so that a zero delay still has a buffer. block
    // holds a copy of the current block's input.
    DelayedInput (int delaySamples, int channels, int maxBlock)
        : delay (juce::jmax (0, delaySamples)), ring (channels, juce::jmax (1, delay)), block (channels, maxBlock)
    {
        ring.clear();
    }

    // Keeps a copy of the block's input before it is processed in place.
    void keep (const juce::AudioBuffer<float>& input, juce::int64 start, int length)
    {
        blockStart = start;
        blockLength = length;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, input, ch, 0, length);
    }

    // The expected output at sample is the input delay samples earlier: 0 before the run starts,
    // the kept copy within this block, otherwise the ring. Example: delay 64 and block start 1000
    // make at (1010) read ring slot 946 % 64.
    float at (int channel, juce::int64 sample) const
    {
        const auto source = sample - delay;

        if (source < 0)
            return 0.0f;

        if (source >= blockStart)
            return block.getSample (channel, static_cast<int> (source - blockStart));

        return ring.getSample (channel, static_cast<int> (source % ring.getNumSamples()));
    }

    // After the block has been checked: its input joins the ring.
    void advance()
    {
        // Only the block's last ring-size samples are needed: a 512-sample block into a 64-sample
        // ring writes its final 64. Sample s goes to slot s % size, matching the slots at() reads.
        for (int i = juce::jmax (0, blockLength - ring.getNumSamples()); i < blockLength; ++i)
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                ring.setSample (ch, static_cast<int> ((blockStart + i) % ring.getNumSamples()),
                                block.getSample (ch, i));
    }

private:
    int delay;
    juce::AudioBuffer<float> ring, block;
    juce::int64 blockStart = 0;
    int blockLength = 0;
};

//==============================================================================
// Processing time per sample of many blocks, on a log scale (24 bins per octave, about 3 %), so
// that a median comes out without keeping every block.
class TimeHistogram
{
public:
    void add (double nanosecondsPerSample)
    {
        // The bin is floor ((log2 (ns) + 6) * 24), so 8 ns per sample gives (3 + 6) * 24 = 216.
        // The 1e-300 floor keeps log2 away from zero, and the clamp keeps the bin in range.
        const auto position =
            std::floor ((std::log2 (juce::jmax (1.0e-300, nanosecondsPerSample)) - lowestOctave) * binsPerOctave);
        const auto bin = static_cast<size_t> (juce::jlimit (0.0, static_cast<double> (counts.size() - 1), position));
        ++counts[bin];
        ++total;
    }

    juce::int64 size() const { return total; }

    // Walks the cumulative counts to the first bin that holds half the blocks and returns that
    // bin's centre on the log scale. An empty histogram answers with the lowest bin's centre.
    double median() const
    {
        juce::int64 seen = 0;

        for (size_t bin = 0; bin < counts.size(); ++bin)
        {
            seen += counts[bin];

            // Bin 216 returns 2^(-6 + 216.5 / 24), about 8.1 ns, so a median is accurate to about
            // 3 %.
            if (2 * seen >= total)
                return std::exp2 (lowestOctave + (static_cast<double> (bin) + 0.5) / binsPerOctave);
        }

        return 0.0;
    }

private:
    static constexpr double binsPerOctave = 24.0;
    static constexpr double lowestOctave = -6.0; // 1/64 ns
    // 36 octaves of 24 bins each, starting at 1/64 ns.
    std::array<juce::int64, 24 * 36> counts {};
    juce::int64 total = 0;
};

// Counts CPU time of the calling thread only, so time the process spends in other threads or off
// the CPU is not charged to a block.
juce::int64 threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<juce::int64> (now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The process's resident set size, from /proc/self/statm; read without allocating.
juce::int64 residentBytes()
{
    // Uses plain open and read into a stack buffer because it runs while memory is watched. Any
    // failure reads as 0.
    const auto file = ::open ("/proc/self/statm", O_RDONLY);

    if (file < 0)
        return 0;

    char text[128] {};
    const auto length = ::read (file, text, sizeof (text) - 1);
    ::close (file);

    if (length <= 0)
        return 0;

    const char* cursor = text;

    while (*cursor != 0 && *cursor != ' ') // the first field is the total size
        ++cursor;

    // statm counts pages. strtoll skips the space and reads the second field, the resident pages,
    // which are then scaled to bytes by the page size.
    const auto pages = std::strtoll (cursor, nullptr, 10);
    return static_cast<juce::int64> (pages) * static_cast<juce::int64> (sysconf (_SC_PAGESIZE));
}

//==============================================================================
// What went wrong, counted by kind; the first few of each kind keep their whole message.
class Violations
{
public:
    // The message is built only for the first maxMessagesPerKind violations of each kind. A run
    // with a million samples over the ceiling formats just five strings.
    void add (const juce::String& kind, const std::function<juce::String()>& message)
    {
        ++total;
        // getReference inserts a count of zero the first time a kind appears.
        auto& count = countsByKind.getReference (kind);

        if (count++ < maxMessagesPerKind)
            messages.add (message());
    }

    juce::int64 count() const { return total; }
    const juce::StringArray& first() const { return messages; }

private:
    juce::int64 total = 0;
    juce::HashMap<juce::String, int> countsByKind;
    juce::StringArray messages;
};

struct MaterialStats
{
    juce::int64 samples = 0; // output samples whose input was this material
    double outputPeak = 0.0;
    double worstRatio = 0.0; // largest output sample over its ceiling, where the ceiling applies
    double worstDeviation = 0.0; // mono: largest difference from the delayed input
};

//==============================================================================
// One rate of the soak.
class RateRun
{
public:
    // `afterBypass`: the previous run ended with the host's bypass on, so that this run starts
    // with the crossfade out of it.
    RateRun (HostedPlugin& hosted, const Automation& lanes, const SoakOptions& soakOptions, double sampleRate,
             bool afterBypass, Violations& found)
        : plugin (hosted)
        , automation (lanes)
        , options (soakOptions)
        , rate (sampleRate)
        , violations (found)
        , startsAfterBypass (afterBypass)
        , random (soakOptions.seed * 0x100000001b3ull + static_cast<juce::uint64> (std::llround (sampleRate)))
        , total (std::llround (soakOptions.seconds * sampleRate))
    {
    }

    // Runs one rate from prepare to release, writes its one-line summary to summaryLine and
    // returns its JSON report. Counters, timing and the generator are members that are never
    // reset, so each RateRun runs once.
    juce::var run (juce::String& summaryLine)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto stereo = options.channels == 2;

        // A stretch of programme to loop through, at this rate.
        ProgrammeSpec spec;
        // The programme loop is at most 10 s long; MaterialSource plays it at random offsets.
        spec.seconds = juce::jmin (10.0, options.seconds);
        spec.sampleRate = rate;
        spec.channels = options.channels;
        const auto loop = generateProgramme (spec);

        plugin.prepare (rate, options.maxBlockSize, options.channels);
        // Read after prepare at this rate. The latency sizes the ceiling window and the delayed
        // input, and sets how far back each output sample looks for its input.
        latency = plugin.instance().getLatencySamples();

        MaterialSource source (loop, rate, options.seconds, total, random);
        CeilingWindow ceilings (latency);
        DelayedInput delayed (latency, options.channels, options.maxBlockSize);
        juce::AudioBuffer<float> buffer (options.channels, options.maxBlockSize);

        // One bypass crossfade in samples, rounded up: 0.05 s at 44.1 kHz gives 2205.
        const auto rampSamples = static_cast<juce::int64> (std::ceil (bypassRampSeconds * rate));
        const auto warmUpEnd = static_cast<juce::int64> (warmUpShare * static_cast<double> (total));
        const auto driftWindow =
            juce::jmin (std::llround (driftWindowSeconds * rate), static_cast<juce::int64> (total / 4));
        // About 200 readings per rate, at least one sample apart; readings are taken only between
        // blocks.
        const auto residentInterval = juce::jmax<juce::int64> (1, total / residentSamplesPerRate);
        // Times between state saves and restores, and between bypass switches: a bypass and the
        // crossfades around it keep the ceiling from being checked, so they come less often in a
        // short run.
        const auto stateInterval = [this]
        {
            // Draws 1 to 15 s between state events in a long run; a 40 s run draws 0.8 to 5 s.
            return std::llround (
                random.uniform (juce::jmin (1.0, options.seconds / 50.0), juce::jmin (15.0, options.seconds / 8.0))
                * rate);
        };
        const auto bypassInterval = [this]
        {
            // Draws 1 to 15 s between bypasses in a long run; a 40 s run draws 1 to 10 s.
            return std::llround (
                random.uniform (juce::jmin (1.0, options.seconds / 8.0), juce::jmin (15.0, options.seconds / 4.0))
                * rate);
        };
        const auto shortStretch = [this] (double longest)
        {
            // Lengths for a bypass or a hold after a restore: from 0.02 s up to the given longest
            // time. The upper end shrinks to a twentieth of the run but never below 0.03 s.
            return std::llround (random.uniform (0.02, juce::jmax (0.03, juce::jmin (longest, options.seconds / 20.0)))
                                 * rate);
        };

        // The first switch of each kind falls within the warm-up, so that whatever they allocate
        // once is in place before memory is watched.
        auto nextBypass = static_cast<juce::int64> (0.05 * static_cast<double> (total));
        // The first state event comes at 3 % of the run and the first bypass at 5 %, both inside
        // the 20 % warm-up.
        auto nextStateEvent = static_cast<juce::int64> (0.03 * static_cast<double> (total));
        // bypassEnd is when the current bypass lifts. Before holdUntil there is no automation, no
        // bypass and no state event.
        juce::int64 bypassEnd = 0, holdUntil = 0, nextResident = 0;
        // After a bypassed previous rate, the crossfade out of bypass, plus the latency that
        // delays it, is left unchecked.
        juce::int64 exemptUntil = startsAfterBypass ? rampSamples + latency : 0;
        bool bypassed = false;

        struct SavedState
        {
            juce::MemoryBlock blob;
            Settings settings;
        };

        // Up to four saved states. Once all four are used, a save overwrites a random slot.
        std::array<SavedState, 4> saved;
        int savedCount = 0;

        Settings settings; // as the host has sent them: the values in force for the next block
        // Initial values are sent before the first block, so the first block runs with known
        // settings.
        automation.randomise (random, settings);
        automation.send (settings);
        Settings seen;

        auto lastPump = std::chrono::steady_clock::now();
        juce::int64 baselineResident = 0, peakResident = 0;
        juce::Array<juce::var> residentTrace;
        residentTrace.ensureStorageAllocated (residentSamplesPerRate + 2); // nothing grows while memory is watched

        for (juce::int64 position = 0; position < total;)
        {
            // A fresh length is drawn for every block and cut short at the end of the run.
            const auto length = static_cast<int> (juce::jmin<juce::int64> (drawBlockSize(), total - position));

            // Between blocks, as a host would: bypass switches, state saves and restores, automation.
            if (bypassed && position >= bypassEnd)
            {
                bypassed = false;
                plugin.setHostBypass (false);
                // The fade back in is exempt until it has passed through the latency.
                exemptUntil = position + rampSamples + latency;
                // The next bypass is scheduled from the end of this one.
                nextBypass = position + bypassInterval();
            }
            else if (! bypassed && position >= nextBypass && position >= holdUntil)
            {
                bypassed = true;
                plugin.setHostBypass (true);
                // A bypass lasts 0.02 to 2 s, shorter in a short run.
                bypassEnd = position + shortStretch (2.0);
                ++bypassSwitches;
            }

            // A hold keeps the restored or reinstated values in force by skipping automation.
            auto automate = position >= holdUntil;

            // The wrapper keeps the host's bypass in the state: a state saved after a bypassed block
            // would bypass the plug-in when restored, behind the host's back.
            if (! bypassed && ! blockBypassed && blocks > 0 && position >= nextStateEvent && position >= holdUntil)
            {
                // Reached only when the last block and the next block are both unbypassed and at
                // least one block has run, so lastBlockSettings holds real values.
                nextStateEvent = position + stateInterval();

                // The first event saves, the second restores; restores come in the first half only:
                // the second half runs like a long stretch on air, so that memory which grows with
                // automation alone (a restore may release it) shows.
                if (savedCount == 0 || position >= total / 2 || (stateRestores > 0 && random.chance (0.4)))
                {
                    // The state holds the values the last block ran with.
                    auto& slot = saved[static_cast<size_t> (savedCount < static_cast<int> (saved.size())
                                                                ? savedCount++
                                                                : random.below (static_cast<int> (saved.size())))];
                    // Saved with lastBlockSettings, not settings. settings may already have been
                    // sent, but no block has run with them yet.
                    slot.blob = plugin.getComponentState();
                    slot.settings = lastBlockSettings;
                    ++stateSaves;
                }
                else
                {
                    // savedCount is at least 1 here, because the first event always saves.
                    const auto& slot = saved[static_cast<size_t> (random.below (savedCount))];
                    plugin.setComponentState (slot.blob);
                    ++stateRestores;

                    // Compares what the plug-in reports after the restore with the values the
                    // state was saved under; seen is scratch.
                    const auto difference = automation.firstDifference (slot.settings, seen);

                    if (difference.isNotEmpty())
                        violations.add (
                            "state", [&]
                            { return where (position, position, length) + ": after a state restore " + difference; });

                    // Then one of three things a host does: play on with the restored values, put
                    // back the values its automation lanes hold, or carry on automating.
                    switch (random.below (3))
                    {
                        // The restored values become the expected ones, and automation pauses so
                        // they stay in force.
                        case 0:
                            settings = slot.settings;
                            holdUntil = position + shortStretch (1.0);
                            automate = false;
                            break;
                        case 1:
                            // The values from before the restore are sent again and held.
                            settings = lastBlockSettings;
                            automation.send (settings);
                            holdUntil = position + shortStretch (1.0);
                            automate = false;
                            break;
                        // Automation draws new values this block, replacing the restored ones.
                        default:
                            break;
                    }
                }
            }

            if (automate)
            {
                automation.randomise (random, settings);
                automation.send (settings);
            }

            // The block.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), options.channels, length);
            source.fill (block, position, length);

            // The mono input is copied before processing in place overwrites it.
            if (! stereo)
                delayed.keep (block, position, length);

            const auto wallBefore = std::chrono::steady_clock::now();
            const auto cpuBefore = threadCpuNanoseconds();
            plugin.process (block);
            // Thread CPU time feeds the per-sample histograms; wall time feeds the real-time
            // factor.
            const auto cpu = threadCpuNanoseconds() - cpuBefore;
            wallSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
            cpuNanoseconds += cpu;

            // Records what this block ran with, for its checks, its messages and the next state
            // save.
            lastBlockSettings = settings;
            blockStart = position;
            blockLength = length;
            blockBypassed = bypassed;

            // Stereo output is checked against the ceiling; mono output is checked against the
            // delayed input.
            if (stereo)
                checkStereo (block, source, ceilings, exemptUntil);
            else
                checkMono (block, source, delayed, exemptUntil);

            if (! bypassed && length >= timingMinimumBlock)
            {
                // Nanoseconds per sample: 51200 ns over 512 samples gives 100.
                const auto perSample = static_cast<double> (cpu) / length;
                everyBlock.add (perSample);

                // A block counts as quiet or programme only if a single input segment fed all of
                // it; mixed blocks go only into the overall histogram.
                if (const auto* only = source.soleSegment (position, position + length))
                {
                    if (isQuiet (only->material))
                        quietBlocks.add (perSample);
                    else if (only->material == Material::programme)
                        programmeBlocks.add (perSample);
                }

                // Blocks between the two drift windows count only in the overall histogram.
                if (position < driftWindow)
                    firstBlocks.add (perSample);
                else if (position >= total - driftWindow)
                    lastBlocks.add (perSample);
            }

            ++blocks;
            smallestBlock = juce::jmin (smallestBlock, length);
            largestBlock = juce::jmax (largestBlock, length);
            position += length;

            // Readings are taken every residentInterval samples and once more at the very end.
            if (position >= nextResident || position >= total)
            {
                const auto resident = residentBytes();
                residentTrace.add (static_cast<double> (resident) / 1024.0);
                nextResident = position + residentInterval;

                // The first reading after the warm-up is the baseline, and growth runs from it to
                // the highest later reading. A failed read returns 0 and leaves the baseline
                // unset.
                if (baselineResident == 0 && position >= warmUpEnd)
                    baselineResident = peakResident = resident;
                else if (baselineResident > 0)
                    peakResident = juce::jmax (peakResident, resident);
            }

            if (std::chrono::duration<double> (std::chrono::steady_clock::now() - lastPump).count()
                >= messagePumpSeconds)
            {
                // Gives the message thread about 1 ms for the plug-in's timers and queued
                // messages.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                lastPump = std::chrono::steady_clock::now();
            }
        }

        // Passed on so the next rate starts by exempting the crossfade out of bypass.
        endedBypassed = bypassed;
        plugin.setHostBypass (false);
        plugin.release();

        return conclude (summaryLine, baselineResident, peakResident, residentTrace, driftWindow,
                         std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    }

    bool endsBypassed() const { return endedBypassed; }

private:
    HostedPlugin& plugin;
    const Automation& automation;
    const SoakOptions& options;
    double rate;
    Violations& violations;
    bool startsAfterBypass = false, endedBypassed = false;
    Random random;
    juce::int64 total;
    int latency = 0;

    // The block being checked.
    juce::int64 blockStart = 0;
    int blockLength = 0;
    bool blockBypassed = false;
    Settings lastBlockSettings;

    juce::int64 blocks = 0;
    int smallestBlock = std::numeric_limits<int>::max(), largestBlock = 0;
    int bypassSwitches = 0, stateSaves = 0, stateRestores = 0;
    juce::int64 nonFinite = 0, overCeiling = 0, mismatches = 0, checkedSamples = 0;
    double worstRatio = 0.0, worstDeviation = 0.0;
    std::array<MaterialStats, numMaterials> materials {};
    TimeHistogram everyBlock, quietBlocks, programmeBlocks, firstBlocks, lastBlocks;
    juce::int64 cpuNanoseconds = 0;
    double wallSeconds = 0.0;

    // Half the draws are uniform over 1..max. The other half are floor (exp (u * ln (max + 1))):
    // with a maximum of 2048, u 0.25 gives 6 and u 0.5 gives 45.
    int drawBlockSize()
    {
        // Half the blocks uniform over the whole range, half uniform on a log scale, so that
        // blocks of a handful of samples come often too.
        const auto largest = static_cast<double> (options.maxBlockSize);
        const auto size = random.chance (0.5) ? 1.0 + std::floor (random.uniform() * largest)
                                              : std::floor (std::exp (random.uniform() * std::log (largest + 1.0)));
        // The clamp keeps the result within 1..maxBlockSize.
        return juce::jlimit (1, options.maxBlockSize, static_cast<int> (size));
    }

    // Where something happened: the rate, the time, and the block (counted from 1) that it
    // happened in or before.
    juce::String where (juce::int64 sample, juce::int64 start, int length) const
    {
        // blocks counts finished blocks, so blocks + 1 names the block being checked, or the next
        // one when called between blocks.
        return juce::String (juce::roundToInt (rate)) + " Hz, " + juce::String (static_cast<double> (sample) / rate, 6)
               + " s (sample " + juce::String (sample) + "), block " + juce::String (blocks + 1) + " of "
               + juce::String (length) + " samples from sample " + juce::String (start);
    }

    juce::String context (const Segment& segment) const
    {
        // The input described is the segment latency samples before the output, with the settings
        // and bypass state of the block just run.
        return "; input " + juce::String (latency) + " samples earlier: " + segment.describe (rate)
               + "; settings: " + automation.describe (lastBlockSettings) + "; host bypass "
               + (blockBypassed ? "on" : "off") + "; seed " + juce::String (static_cast<juce::int64> (options.seed));
    }

    // An output sample as it is counted: the segment its input came from, that material's figures,
    // and whether the checks pass over it (host bypass and the crossfades around it).
    struct CountedSample
    {
        // References into the source's history and into the stats array, used only while the same
        // sample is checked.
        const Segment& segment;
        MaterialStats& stats;
        bool exempt;
    };

    CountedSample countSample (const MaterialSource& source, juce::int64 t, juce::int64 exemptUntil)
    {
        // The output at t came from the input at t - latency. Samples before the run start map to
        // the first segment.
        const auto& segment = source.segmentAt (t - latency);
        auto& stats = materials[static_cast<size_t> (segment.material)];
        // Exempt samples still count towards their material's sample total and output peak, but
        // not towards checkedSamples.
        const auto exempt = blockBypassed || t < exemptUntil;
        ++stats.samples;

        if (! exempt)
            ++checkedSamples;

        return { segment, stats, exempt };
    }

    // Reports a sample that is not a finite number; true when it is one.
    bool checkFinite (float value, int channel, juce::int64 t, const Segment& segment)
    {
        if (std::isfinite (value))
            return true;

        ++nonFinite;
        // The lambda captures by reference, which holds because Violations calls it at once or not
        // at all.
        violations.add ("nonFinite",
                        [&]
                        {
                            return where (t, blockStart, blockLength) + ": output sample " + juce::String (value)
                                   + " on channel " + juce::String (channel) + " is not a finite number"
                                   + context (segment);
                        });
        return false;
    }

    void checkStereo (const juce::AudioBuffer<float>& block, const MaterialSource& source, CeilingWindow& window,
                      juce::int64 exemptUntil)
    {
        // The allowed overshoot as a ratio: a margin of 0.1 dB allows about 1.0116 times the
        // bound.
        const auto marginGain = gainOf (options.ceilingMarginDb);
        // The ceiling of the settings this block ran with. The window raises it where earlier,
        // higher ceilings still bind.
        const auto ceiling = automation.ceiling (lastBlockSettings);

        window.forEachPiece (blockStart, blockLength, ceiling,
                             [&] (int from, int to, double bound)
                             {
                                 for (int i = from; i < to; ++i)
                                 {
                                     const auto t = blockStart + i;
                                     const auto sample = countSample (source, t, exemptUntil);
                                     const auto& segment = sample.segment;
                                     auto& stats = sample.stats;

                                     for (int ch = 0; ch < block.getNumChannels(); ++ch)
                                     {
                                         const auto value = block.getSample (ch, i);

                                         // A non-finite sample is reported and takes no further
                                         // part in the peaks or the ceiling check.
                                         if (! checkFinite (value, ch, t, segment))
                                             continue;

                                         const auto magnitude = std::abs (static_cast<double> (value));
                                         stats.outputPeak = juce::jmax (stats.outputPeak, magnitude);

                                         if (sample.exempt)
                                             continue;

                                         // For example, 0.85 against a bound of 0.808 gives a
                                         // ratio of 1.052, about 0.44 dB over.
                                         const auto ratio = magnitude / bound;
                                         stats.worstRatio = juce::jmax (stats.worstRatio, ratio);
                                         worstRatio = juce::jmax (worstRatio, ratio);

                                         if (ratio > marginGain)
                                         {
                                             ++overCeiling;
                                             violations.add ("ceiling",
                                                             [&]
                                                             {
                                                                 return where (t, blockStart, blockLength)
                                                                        + ": output sample " + juce::String (value)
                                                                        + " (" + decibels (magnitude)
                                                                        + " dBFS) on channel " + juce::String (ch)
                                                                        + " is " + decibels (ratio)
                                                                        + " dB above the ceiling of " + decibels (bound)
                                                                        + " dBFS" + context (segment);
                                                             });
                                         }
                                     }
                                 }
                             });
    }

    // In a mono layout the plug-in leaves the audio untouched: the output is the input, as late as
    // processed audio would be.
    void checkMono (const juce::AudioBuffer<float>& block, const MaterialSource& source, DelayedInput& delayed,
                    juce::int64 exemptUntil)
    {
        // Only channel 0 is compared, against the input delayed by the latency.
        for (int i = 0; i < blockLength; ++i)
        {
            const auto t = blockStart + i;
            const auto sample = countSample (source, t, exemptUntil);
            const auto& segment = sample.segment;
            auto& stats = sample.stats;

            const auto value = block.getSample (0, i);

            if (! checkFinite (value, 0, t, segment))
                continue;

            stats.outputPeak = juce::jmax (stats.outputPeak, std::abs (static_cast<double> (value)));

            if (sample.exempt)
                continue;

            const auto expected = delayed.at (0, t);
            const auto deviation = std::abs (static_cast<double> (value) - static_cast<double> (expected));
            stats.worstDeviation = juce::jmax (stats.worstDeviation, deviation);
            worstDeviation = juce::jmax (worstDeviation, deviation);

            // A relative tolerance of one part per million, plus a tiny absolute floor so an
            // expected 0 does not demand a bit-exact 0.
            if (deviation > 1.0e-6 * std::abs (static_cast<double> (expected)) + 1.0e-30)
            {
                ++mismatches;
                violations.add ("mono",
                                [&]
                                {
                                    return where (t, blockStart, blockLength) + ": mono output sample "
                                           + juce::String (value) + " is not the input of " + juce::String (latency)
                                           + " samples earlier (" + juce::String (expected) + ")" + context (segment);
                                });
            }
        }

        // Runs only after every sample is checked, because at() reads this block's positions from
        // the block copy until then.
        delayed.advance();
    }

    juce::var conclude (juce::String& summaryLine, juce::int64 baselineResident, juce::int64 peakResident,
                        const juce::Array<juce::var>& residentTrace, juce::int64 driftWindow, double elapsed)
    {
        const auto rateText = juce::String (juce::roundToInt (rate)) + " Hz";
        const auto stereo = options.channels == 2;

        // Denormal slow-down: quiet material against programme, and the end of the run against
        // its start.
        const auto ratioOf = [] (const TimeHistogram& a, const TimeHistogram& b)
        { return a.size() >= timingMinimumBlocks && b.size() >= timingMinimumBlocks ? a.median() / b.median() : 0.0; };

        const auto quietRatio = ratioOf (quietBlocks, programmeBlocks);
        const auto driftRatio = ratioOf (lastBlocks, firstBlocks);

        if (quietRatio > allowedSlowdown)
            violations.add ("slowdown",
                            [&]
                            {
                                return rateText
                                       + ": processing quiet material (silence, near-silence, subnormal "
                                         "numbers) takes "
                                       + juce::String (quietRatio, 2) + " times as long per sample as programme ("
                                       + juce::String (quietBlocks.median(), 1) + " against "
                                       + juce::String (programmeBlocks.median(), 1) + " ns, median of "
                                       + juce::String (quietBlocks.size()) + " and "
                                       + juce::String (programmeBlocks.size()) + " blocks; the limit is "
                                       + juce::String (allowedSlowdown, 1) + "); seed "
                                       + juce::String (static_cast<juce::int64> (options.seed));
                            });

        if (driftRatio > allowedSlowdown)
            violations.add ("slowdown",
                            [&]
                            {
                                return rateText + ": the last "
                                       + juce::String (static_cast<double> (driftWindow) / rate, 1) + " s take "
                                       + juce::String (driftRatio, 2) + " times as long per sample as the first ("
                                       + juce::String (lastBlocks.median(), 1) + " against "
                                       + juce::String (firstBlocks.median(), 1) + " ns; the limit is "
                                       + juce::String (allowedSlowdown, 1) + "); seed "
                                       + juce::String (static_cast<juce::int64> (options.seed));
                            });

        // Memory is judged only without AddressSanitizer and only once a baseline was read.
        const auto memoryChecked = ! underAddressSanitizer && baselineResident > 0;
        // A baseline of 100 MiB and a peak of 103 MiB give a growth of 3 MiB, over the 2 MiB
        // limit.
        const auto growth = baselineResident > 0 ? peakResident - baselineResident : 0;

        if (memoryChecked && growth > allowedGrowthBytes)
            violations.add ("memory",
                            [&]
                            {
                                return rateText + ": resident memory grew by " + juce::String (growth / 1024)
                                       + " KiB after the warm-up (from " + juce::String (baselineResident / 1024)
                                       + " KiB to " + juce::String (peakResident / 1024) + " KiB; the limit is "
                                       + juce::String (allowedGrowthBytes / 1024) + " KiB); seed "
                                       + juce::String (static_cast<juce::int64> (options.seed));
                            });

        const auto audioSeconds = static_cast<double> (total) / rate;
        // Audio seconds per second spent inside process(); time spent between blocks does not
        // count.
        const auto realTime = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
        // An average over every sample, bypassed and short blocks included, unlike the medians.
        const auto nsPerSample =
            static_cast<double> (cpuNanoseconds) / static_cast<double> (juce::jmax<juce::int64> (1, total));

        // Wrapped in a var below, which keeps it alive through JUCE's reference counting.
        auto* materialReport = new juce::DynamicObject();

        for (int m = 0; m < numMaterials; ++m)
        {
            const auto& s = materials[static_cast<size_t> (m)];
            // Stereo entries report the worst ratio to the ceiling; mono entries report the worst
            // deviation.
            materialReport->setProperty (materialKey (static_cast<Material> (m)),
                                         stereo
                                             ? toJson ({ { "samples", s.samples },
                                                         { "outputPeakDbfs", decibelsOrNull (s.outputPeak) },
                                                         { "worstPeakOverCeilingDb", decibelsOrNull (s.worstRatio) } })
                                             : toJson ({ { "samples", s.samples },
                                                         { "outputPeakDbfs", decibelsOrNull (s.outputPeak) },
                                                         { "worstDeviation", s.worstDeviation } }));
        }

        const auto ratioText = [] (double ratio)
        { return ratio > 0.0 ? juce::String (ratio, 2) + "x" : juce::String ("n/a (too few blocks)"); };

        summaryLine =
            rateText + ": " + juce::String (audioSeconds) + " s, " + juce::String (total) + " samples in "
            + juce::String (blocks) + " blocks of " + juce::String (smallestBlock) + " to "
            + juce::String (largestBlock) + "; latency " + juce::String (latency) + " samples; "
            + juce::String (bypassSwitches) + " bypass switches, " + juce::String (stateSaves) + " state saves, "
            + juce::String (stateRestores) + " restores; " + juce::String (nonFinite) + " non-finite; "
            + (stereo ? "peak " + decibels (worstRatio) + " dB re ceiling, " + juce::String (overCeiling) + " over"
                      : "largest deviation from the delayed input " + juce::String (worstDeviation) + ", "
                            + juce::String (mismatches) + " mismatches")
            + "; " + juce::String (nsPerSample, 0) + " ns per sample (quiet/programme " + ratioText (quietRatio)
            + ", end/start " + ratioText (driftRatio) + "); memory "
            + (memoryChecked ? "+" + juce::String (growth / 1024) + " KiB after warm-up" : juce::String ("not checked"))
            + "; " + juce::String (realTime, 1) + "x real time";

        return toJson (
            { { "sampleRate", rate },
              { "seconds", audioSeconds },
              { "samples", total },
              { "blocks", blocks },
              { "smallestBlock", smallestBlock },
              { "largestBlock", largestBlock },
              { "latencySamples", latency },
              { "bypassSwitches", bypassSwitches },
              { "stateSaves", stateSaves },
              { "stateRestores", stateRestores },
              { "nonFiniteSamples", nonFinite },
              { "checkedSamples", checkedSamples },
              { "ceilingChecked", stereo },
              { "samplesOverCeiling", overCeiling },
              { "worstPeakOverCeilingDb", stereo ? decibelsOrNull (worstRatio) : juce::var() },
              { "monoMismatches", mismatches },
              { "worstMonoDeviation", worstDeviation },
              { "materials", juce::var (materialReport) },
              { "timing", toJson ({ { "nsPerSample", nsPerSample },
                                    { "medianNsPerSample", everyBlock.median() },
                                    { "quietNsPerSample", quietBlocks.median() },
                                    { "programmeNsPerSample", programmeBlocks.median() },
                                    { "quietBlocks", quietBlocks.size() },
                                    { "programmeBlocks", programmeBlocks.size() },
                                    { "quietOverProgramme", quietRatio > 0.0 ? juce::var (quietRatio) : juce::var() },
                                    { "windowSeconds", static_cast<double> (driftWindow) / rate },
                                    { "firstNsPerSample", firstBlocks.median() },
                                    { "lastNsPerSample", lastBlocks.median() },
                                    { "lastOverFirst", driftRatio > 0.0 ? juce::var (driftRatio) : juce::var() },
                                    { "allowedSlowdown", allowedSlowdown },
                                    { "processingWallSeconds", wallSeconds },
                                    { "realTimeFactor", realTime },
                                    { "elapsedSeconds", elapsed } }) },
              { "memory", toJson ({ { "checked", memoryChecked },
                                    { "baselineKiB", baselineResident / 1024 },
                                    { "peakKiB", peakResident / 1024 },
                                    { "growthKiB", growth / 1024 },
                                    { "allowedGrowthKiB", allowedGrowthBytes / 1024 },
                                    { "residentKiB", residentTrace } }) } });
    }
};
} // namespace

std::vector<double> defaultSoakRates() { return { 44100.0, 48000.0, 96000.0, 192000.0 }; }

// Runs every rate in order with one Automation and one Violations, so the lanes are built once and
// violations add up across rates. The result holds each rate's summary line, the total count, the
// kept messages and the full report.
SoakResult runSoak (HostedPlugin& plugin, const SoakOptions& options,
                    const std::function<void (const juce::String&)>& progress)
{
    const Automation automation (plugin);
    Violations violations;
    SoakResult result;
    juce::Array<juce::var> rates;

    const auto layout = options.channels == 1 ? juce::String ("mono") : juce::String ("stereo");
    auto afterBypass = false;

    for (const auto rate : options.sampleRates)
    {
        if (progress)
            progress ("soak: " + juce::String (juce::roundToInt (rate)) + " Hz, " + layout + ", "
                      + juce::String (options.seconds) + " s");

        // Each RateRun seeds its own generator from the seed and the rate. A rate's random draws
        // are therefore the same whichever rates come before it.
        RateRun run (plugin, automation, options, rate, afterBypass, violations);
        juce::String line;
        rates.add (run.run (line));
        result.summary.add (line);
        afterBypass = run.endsBypassed();
    }

    result.violationCount = violations.count();
    // Only the kept messages; violationCount counts every violation.
    result.violations = violations.first();

    juce::Array<juce::var> messages;

    for (const auto& message : result.violations)
        messages.add (message);

    juce::Array<juce::var> rateList;

    for (const auto rate : options.sampleRates)
        rateList.add (rate);

    // passed means no violation of any kind at any rate.
    result.report = toJson ({ { "passed", result.violationCount == 0 },
                              { "violationCount", result.violationCount },
                              { "violations", messages },
                              { "layout", layout },
                              { "channels", options.channels },
                              { "secondsPerRate", options.seconds },
                              { "sampleRates", rateList },
                              { "maxBlockSize", options.maxBlockSize },
                              { "seed", static_cast<juce::int64> (options.seed) },
                              { "automatedParameters", static_cast<int> (automation.size()) },
                              { "ceilingMarginDb", options.ceilingMarginDb },
                              { "memoryChecked", ! underAddressSanitizer },
                              { "rates", rates } });
    return result;
}
} // namespace dzhost
