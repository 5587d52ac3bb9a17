/*
 * Carries out a parsed Invocation. runCommand sends it to one routine per command, and each
 * routine loads the bundle into a HostedPlugin. The routine applies any instance options before
 * preparing the plug-in, processes if the command needs it, releases the plug-in, and prints its
 * results to `out` as text lines or one JSON document. Audio, state and report files are first
 * written to temporary files, which replace their target only once complete. Failures end the run
 * by throwing HostError; render and soak throw only after their measurements are printed.
 */
#include "Commands.h"

#include "EditorCommands.h"
#include "FactoryClasses.h"
#include "HostError.h"
#include "HostedPlugin.h"
#include "Json.h"
#include "ProgramLists.h"
#include "ProgrammeFile.h"
#include "ProgrammeGenerator.h"
#include "RenderMeasures.h"
#include "Soak.h"
#include "StateBlob.h"
#include "ViewSize.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace dzhost
{
namespace
{
// The rate and block size at which `info` and `state save` prepare the plug-in.
constexpr double referenceSampleRate = 48000.0;
// Also the block size at which info prepares the plug-in to read its latency, whatever the rate.
constexpr int referenceBlockSize = 512;

// Each line is flushed at once, so lines on the output and error streams keep their order, and
// nothing already printed is lost if a later step throws.
void print (std::FILE* out, const juce::String& text)
{
    std::fputs (text.toRawUTF8(), out);
    std::fputc ('\n', out);
    std::fflush (out);
}

// An absent value becomes an empty var, which JUCE's JSON writer puts out as null.
juce::var optionalNumber (const std::optional<double>& value) { return value ? juce::var (*value) : juce::var(); }

// Any other count is spelt out, for example 6 gives "6 channels".
juce::String channelsName (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
}

// Gives decibels to two places, for example a gain of 0.5 gives "-6.02"; a gain of zero gives
// "-inf" rather than the -1000 floor.
juce::String decibelsText (double gain)
{
    return gain > 0.0 ? juce::String (juce::Decibels::gainToDecibels (gain, -1000.0), 2) : juce::String ("-inf");
}

// Peak and RMS over every channel and sample seen, and a count of samples that are not numbers.
struct Levels
{
    // The largest absolute finite sample seen, as a linear gain.
    double peak = 0.0;
    double sumOfSquares = 0.0;
    // The count of finite samples summed, across all channels together: one stereo block of 512
    // adds 1024.
    juce::int64 values = 0;
    // Non-finite samples are only counted; they add nothing to the peak or the RMS, so a single
    // NaN cannot hide the level of the rest.
    juce::int64 nonFinite = 0;

    // Reads the first numSamples samples of every channel of the buffer.
    void add (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);

            for (int n = 0; n < numSamples; ++n)
            {
                const auto value = static_cast<double> (samples[n]);

                if (! std::isfinite (value))
                {
                    ++nonFinite;
                    continue;
                }

                peak = juce::jmax (peak, std::abs (value));
                sumOfSquares += value * value;
                ++values;
            }
        }
    }

    juce::String describe() const
    {
        // The RMS is over every finite sample of every channel together; with none seen it is 0,
        // which prints as "-inf".
        const auto rms = values > 0 ? std::sqrt (sumOfSquares / static_cast<double> (values)) : 0.0;
        return "peak " + decibelsText (peak) + " dBFS, RMS " + decibelsText (rms) + " dBFS";
    }
};

// How far the output's integrated loudness lies from the loudness target the plug-in was set to.
juce::String describeAgainstTarget (const HostedPlugin& plugin, double outputLufs)
{
    // The target is looked up by the name the host shows, and a plug-in without it still gets a
    // line rather than an error.
    const auto* target = plugin.findParameter ("LUFS Target");

    if (target == nullptr)
        return "the plug-in has no \"LUFS Target\"";

    // The parameter holds a normalised value, and plainOf turns it back into LUFS. For example, an
    // output of -15.2 LUFS against a target of -16 gives "+0.80 LU".
    const auto targetLufs = target->plainOf (target->parameter->getValue());
    const auto distance = outputLufs - targetLufs;
    // A non-finite distance prints as "-inf"; a positive or zero one gets an explicit "+".
    const auto distanceText =
        std::isfinite (distance) ? (distance >= 0.0 ? "+" : "") + juce::String (distance, 2) : juce::String ("-inf");

    return distanceText + " LU (LUFS Target " + juce::String (targetLufs, 2) + " LUFS)";
}

juce::String describeAudio (const juce::File& file, int channels, double sampleRate, juce::int64 length)
{
    // The duration is length over rate to three places, for example 96000 samples at 48000 Hz
    // gives "2.000 s".
    return file.getFullPathName() + " (" + channelsName (channels) + ", " + juce::String (juce::roundToInt (sampleRate))
           + " Hz, " + juce::String (length) + " samples, "
           + juce::String (static_cast<double> (length) / sampleRate, 3) + " s)";
}

juce::String describeSettings (const std::vector<AppliedSetting>& applied, bool hostBypass)
{
    juce::StringArray parts;

    for (const auto& setting : applied)
        parts.add (setting.name + " = " + setting.text);

    if (hostBypass)
        parts.add ("host bypass on");

    // "defaults" appears only when no setting was applied and host bypass is off.
    return parts.isEmpty() ? juce::String ("defaults") : parts.joinIntoString ("; ");
}

// A WAV file of 32-bit float samples, written beside its target and moved into place only when
// complete, so that a failed run leaves no partial file behind.
class FloatWavFile
{
public:
    // Creates the target's folder first, then opens a temporary file beside the target.
    FloatWavFile (const juce::File& target, double sampleRate, int channels) : temporary (target)
    {
        // juce::Result's operator! is true on failure; a folder that already exists counts as
        // success.
        if (! target.getParentDirectory().createDirectory())
            throw HostError ("cannot create the folder " + target.getParentDirectory().getFullPathName());

        auto stream = temporary.getFile().createOutputStream();

        if (stream == nullptr)
            throw HostError ("cannot write " + temporary.getFile().getFullPathName());

        juce::WavAudioFormat wav;
        // With 32 bits per sample, JUCE's WAV writer writes floating-point samples.
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), 32, {}, 0));

        if (writer == nullptr)
            throw HostError ("cannot write a 32-bit float WAV file of " + juce::String (channels) + " channels at "
                             + juce::String (sampleRate) + " Hz");

        // The writer takes ownership of the stream only if it is created. The stream is released
        // here, after the null check, so that when creation fails the unique_ptr still deletes it.
        stream.release(); // the writer owns it now
    }

    void write (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        // Only the first numSamples samples of each channel are written.
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
            throw HostError ("writing " + temporary.getTargetFile().getFullPathName() + " failed");
    }

    void commit()
    {
        // Destroying the writer finishes the WAV header and closes the stream, and this has to
        // happen before the temporary file is moved over the target.
        writer.reset();

        if (! temporary.overwriteTargetFileWithTemporary())
            throw HostError ("cannot replace " + temporary.getTargetFile().getFullPathName());
    }

private:
    // Declared before writer, so it is destroyed after it. An uncommitted file is therefore closed
    // first and then removed along with the temporary, and the target is left as it was.
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Writes a whole block of data by the same temporary-then-replace route, so a failure leaves the
// target unchanged.
void writeFile (const juce::File& target, const juce::MemoryBlock& data)
{
    if (! target.getParentDirectory().createDirectory())
        throw HostError ("cannot create the folder " + target.getParentDirectory().getFullPathName());

    juce::TemporaryFile temporary (target);

    // The temporary is filled completely before it replaces the target; a failure in either step
    // gives the same error.
    if (! temporary.getFile().replaceWithData (data.getData(), data.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
        throw HostError ("cannot write " + target.getFullPathName());
}

juce::String describePlugin (const HostedPlugin& plugin, const juce::File& bundle)
{
    const auto& d = plugin.description();
    return d.name + " " + d.version + " by " + d.manufacturerName + " (" + bundle.getFullPathName() + ")";
}

//==============================================================================
juce::var describeParameter (const HostParameter& p)
{
    // "step" is null in the JSON when the parameter has none.
    return toJson ({ { "index", p.index },
                     { "name", p.name },
                     { "vst3Id", p.vst3Id },
                     { "label", p.label },
                     { "default", p.defaultPlain },
                     { "defaultNormalised", static_cast<double> (p.defaultNormalised) },
                     { "defaultText", p.defaultText },
                     { "min", p.minimum },
                     { "max", p.maximum },
                     { "step", optionalNumber (p.step) },
                     { "stepCount", p.stepCount },
                     { "discrete", p.isDiscrete },
                     { "automatable", p.isAutomatable },
                     { "isBypass", p.isBypass } });
}

// One entry per bus on the chosen side, showing the layout the plug-in reports at the moment of
// the call.
juce::var describeBuses (juce::AudioProcessor& processor, bool isInput)
{
    juce::Array<juce::var> buses;

    for (int i = 0; i < processor.getBusCount (isInput); ++i)
    {
        const auto* bus = processor.getBus (isInput, i);
        buses.add (toJson ({ { "name", bus->getName() },
                             { "layout", layoutName (bus->getCurrentLayout()) },
                             { "channels", bus->getNumberOfChannels() },
                             { "enabledByDefault", bus->isEnabledByDefault() } }));
    }

    return buses;
}

// The program lists a host that lists programs finds, with the name of each program.
juce::var describeProgramLists (HostedPlugin& plugin)
{
    juce::Array<juce::var> lists;

    // Each list read from the processor becomes one entry with its id, its name and its program
    // names in order.
    for (const auto& list : readProgramLists (plugin.instance()))
    {
        juce::Array<juce::var> programs;

        for (const auto& name : list.programs)
            programs.add (name);

        lists.add (toJson ({ { "id", list.id }, { "name", list.name }, { "programs", programs } }));
    }

    return lists;
}

void runInfo (const Invocation& invocation, std::FILE* out)
{
    // The factory is read first, the way a scanner sees the module, before the host loads it.
    const auto factory = readFactory (invocation.bundle);

    // Each id stays null unless the factory lists a class of that category; when several are
    // listed, the last one wins.
    juce::var componentId, controllerId, compatibilityId;
    juce::Array<juce::var> classes;

    for (const auto& c : factory.classes)
    {
        if (c.category == "Audio Module Class")
            componentId = c.classId;
        else if (c.category == "Component Controller Class")
            controllerId = c.classId;
        else if (c.category == "Plugin Compatibility Class")
            compatibilityId = c.classId;

        // Every class is listed as found, and the fields taken from extended information are null
        // for a class without it.
        classes.add (toJson (
            { { "classId", c.classId },
              { "category", c.category },
              { "name", c.name },
              { "cardinality", c.cardinality },
              { "subCategories", c.hasExtendedInfo ? juce::var (c.subCategories) : juce::var() },
              { "vendor", c.hasExtendedInfo ? juce::var (c.vendor) : juce::var() },
              { "version", c.hasExtendedInfo ? juce::var (c.version) : juce::var() },
              { "sdkVersion", c.hasExtendedInfo ? juce::var (c.sdkVersion) : juce::var() },
              { "classFlags", c.hasExtendedInfo ? juce::var (static_cast<int> (c.classFlags)) : juce::var() } }));
    }

    HostedPlugin plugin (invocation.bundle);
    auto& processor = plugin.instance();

    struct Probe
    {
        const char* name;
        juce::AudioChannelSet input, output;
    };

    // Each probe pairs an input and an output layout. Only whether the plug-in accepts the pair is
    // recorded; the plug-in is not prepared with these layouts.
    const Probe probes[] = {
        { "mono->mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
        { "stereo->stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { "mono->stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
        { "stereo->mono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
        { "5.1->5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
        { "stereo->5.1", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1() },
    };

    juce::Array<juce::var> layouts;

    for (const auto& probe : probes)
        layouts.add (toJson ({ { "name", probe.name },
                               { "input", layoutName (probe.input) },
                               { "output", layoutName (probe.output) },
                               { "accepted", plugin.acceptsLayout (probe.input, probe.output) } }));

    const auto inputs = describeBuses (processor, true);
    const auto outputs = describeBuses (processor, false);
    const auto programLists = describeProgramLists (plugin);

    // The latency at the rate asked for (48 kHz unless --rate says otherwise).
    plugin.prepare (invocation.sampleRate, referenceBlockSize, 2);
    // Latency and tail are read between prepare and release, because the latency reported is the
    // one for the rate prepared at.
    const auto latency = processor.getLatencySamples();
    const auto tail = processor.getTailLengthSeconds();
    plugin.release();

    juce::Array<juce::var> parameters;

    for (const auto& p : plugin.parameters())
        parameters.add (describeParameter (p));

    const auto& d = plugin.description();
    const auto info = toJson ({ { "name", d.name },
                                { "vendor", d.manufacturerName },
                                { "version", d.version },
                                { "category", d.category },
                                { "format", d.pluginFormatName },
                                { "bundle", invocation.bundle.getFullPathName() },
                                { "module", factory.moduleFile.getFullPathName() },
                                { "classIds", toJson ({ { "component", componentId },
                                                        { "controller", controllerId },
                                                        { "compatibility", compatibilityId } }) },
                                { "factory", toJson ({ { "vendor", factory.vendor },
                                                       { "url", factory.url },
                                                       { "email", factory.email },
                                                       { "flags", factory.flags },
                                                       { "classes", classes } }) },
                                { "latencySamples", latency },
                                { "latencySampleRate", invocation.sampleRate },
                                { "tailSeconds", tail },
                                { "acceptsMidi", processor.acceptsMidi() },
                                { "producesMidi", processor.producesMidi() },
                                { "buses", toJson ({ { "inputs", inputs }, { "outputs", outputs } }) },
                                { "layouts", layouts },
                                { "programLists", programLists },
                                { "parameters", parameters } });

    // The whole description goes out as a single JSON document.
    print (out, juce::JSON::toString (info));
}

//==============================================================================
void runRender (const Invocation& invocation, std::FILE* out)
{
    // The input file fixes the rate and the channel count; the plug-in is prepared to match, and
    // the output uses the same.
    const auto reader = openProgrammeFile (invocation.input);
    const auto channels = static_cast<int> (reader->numChannels);
    const auto sampleRate = reader->sampleRate;
    const auto length = reader->lengthInSamples;

    HostedPlugin plugin (invocation.bundle);
    // Settings are applied before prepare, so the processor starts out with them in place.
    const auto applied = plugin.apply (invocation.instance);
    plugin.prepare (sampleRate, invocation.blockSize, channels);

    FloatWavFile output (invocation.output, sampleRate, channels);
    juce::AudioBuffer<float> buffer (channels, invocation.blockSize);
    Levels inputLevels, outputLevels;
    ProgrammeLoudness inputLoudness (channels, sampleRate), outputLoudness (channels, sampleRate);
    RenderProgress progress (static_cast<double> (length) / sampleRate);
    juce::int64 blocks = 0;

    // The file is cut into blocks of blockSize: 1000 samples in blocks of 512 give one block of
    // 512 and one of 488, so blocks ends at 2.
    for (juce::int64 position = 0; position < length; position += invocation.blockSize)
    {
        const auto numSamples = static_cast<int> (juce::jmin<juce::int64> (invocation.blockSize, length - position));
        // Resizing for the shorter last block keeps the memory already allocated.
        buffer.setSize (channels, numSamples, false, false, true);

        // A failed read stops the run, and the message gives the sample position where it failed.
        if (! reader->read (&buffer, 0, numSamples, position, true, true))
            throw HostError ("reading " + invocation.input.getFullPathName() + " failed at sample "
                             + juce::String (position));

        // The input is measured before process and the output after it, because processing happens
        // in place in the same buffer.
        inputLevels.add (buffer, numSamples);
        inputLoudness.add (buffer, numSamples);
        plugin.process (buffer);
        outputLevels.add (buffer, numSamples);
        outputLoudness.add (buffer, numSamples);
        // The output is written unshifted, so it lags the input by the plug-in's latency, as the
        // printed line says.
        output.write (buffer, numSamples);
        ++blocks;
        progress.update (static_cast<double> (position + numSamples) / sampleRate);
    }

    progress.finish();

    // The latency is read before release, while the plug-in is still prepared.
    const auto latency = plugin.instance().getLatencySamples();
    plugin.release();
    // The file replaces its target only after every block is written and the plug-in released; a
    // throw before this point discards it.
    output.commit();

    print (out, "plug-in: " + describePlugin (plugin, invocation.bundle));
    print (out, "input: " + describeAudio (invocation.input, channels, sampleRate, length));
    print (out, "settings: " + describeSettings (applied, plugin.isHostBypassed()));
    print (out, "processing: " + juce::String (blocks) + " blocks of up to " + juce::String (invocation.blockSize)
                    + " samples; plug-in latency " + juce::String (latency) + " samples (output not shifted)");
    print (out, "output: " + describeAudio (invocation.output, channels, sampleRate, length) + ", 32-bit float");
    print (out, "input levels: " + inputLevels.describe());
    print (out, "output levels: " + outputLevels.describe());
    print (out, "input loudness: " + inputLoudness.describe());
    print (out, "output loudness: " + outputLoudness.describe());
    print (out, "output against target: " + describeAgainstTarget (plugin, outputLoudness.integratedLufs()));

    // Checked only after everything is printed and the file committed, so a failing run still
    // leaves its output file and its measurements.
    if (outputLevels.nonFinite > 0)
        throw HostError ("the plug-in produced " + juce::String (outputLevels.nonFinite)
                         + " samples that are not finite numbers");
}

//==============================================================================
void runStateSave (const Invocation& invocation, std::FILE* out)
{
    HostedPlugin plugin (invocation.bundle);
    const auto applied = plugin.apply (invocation.instance);

    // One block of silence hands the settings to the processor as a host's playback would.
    plugin.prepare (referenceSampleRate, referenceBlockSize, 2);
    juce::AudioBuffer<float> silence (2, referenceBlockSize);
    silence.clear();
    plugin.process (silence);
    plugin.release();

    // The state is read after release, once the processed block has delivered the settings.
    const auto blob = plugin.getComponentState();
    writeFile (invocation.stateFile, blob);

    print (out, "plug-in: " + describePlugin (plugin, invocation.bundle));
    print (out, "settings: " + describeSettings (applied, plugin.isHostBypassed()));

    juce::String layout;

    // The XML and wrapper sizes are printed only when the blob is recognised as XML state.
    if (const auto parts = readXmlStateBlob (blob))
        layout = " (" + juce::String (parts->xmlBytes) + " bytes of state XML, " + juce::String (parts->trailingBytes)
                 + " bytes of wrapper data)";

    print (out, "state: wrote " + juce::String (static_cast<juce::int64> (blob.getSize())) + " bytes to "
                    + invocation.stateFile.getFullPathName() + layout);
}

void runStateLoad (const Invocation& invocation, std::FILE* out)
{
    // A missing file fails before the plug-in is loaded.
    if (! invocation.stateFile.existsAsFile())
        throw HostError ("state file not found: " + invocation.stateFile.getFullPathName());

    juce::MemoryBlock blob;

    if (! invocation.stateFile.loadFileAsData (blob))
        throw HostError ("cannot read " + invocation.stateFile.getFullPathName());

    const auto recognised = readXmlStateBlob (blob).has_value();

    // An unrecognised blob only gives a warning on the error stream; it is still handed to the
    // plug-in, so the plug-in's response to it can be seen.
    if (! recognised)
        print (stderr, "warning: " + invocation.stateFile.getFullPathName()
                           + " holds no XML state blob (\"VC2!\"); the plug-in is expected to ignore it");

    HostedPlugin plugin (invocation.bundle);
    plugin.setComponentState (blob);

    // The state shown is read back from the plug-in after loading, so it is what the plug-in kept,
    // not the file's bytes; it is null when that state is not recognised.
    const auto restored = readXmlStateBlob (plugin.getComponentState());

    juce::Array<juce::var> parameters;

    for (const auto& p : plugin.parameters())
    {
        // Each parameter's normalised value after the restore, also shown in plain units and as
        // the host's text.
        const auto value = p.parameter->getValue();
        parameters.add (toJson ({ { "index", p.index },
                                  { "name", p.name },
                                  { "value", p.plainOf (value) },
                                  { "normalised", static_cast<double> (value) },
                                  { "text", p.textOf (value) } }));
    }

    const auto result = toJson ({ { "file", invocation.stateFile.getFullPathName() },
                                  { "bytes", static_cast<juce::int64> (blob.getSize()) },
                                  { "recognised", recognised },
                                  { "state", restored ? juce::var (restored->xml) : juce::var() },
                                  { "programLists", describeProgramLists (plugin) },
                                  { "parameters", parameters } });

    print (out, juce::JSON::toString (result));
}

//==============================================================================
void runGenerate (const Invocation& invocation, std::FILE* out)
{
    // Duration, rate and channels come straight from the options, which default to 10 s, 48000 Hz
    // and 2 channels.
    ProgrammeSpec spec;
    spec.seconds = invocation.seconds;
    spec.sampleRate = invocation.sampleRate;
    spec.channels = invocation.channels;

    const auto programme = generateProgramme (spec);

    FloatWavFile output (invocation.output, spec.sampleRate, spec.channels);
    // The whole programme is one buffer, written in a single call.
    output.write (programme, programme.getNumSamples());
    output.commit();

    Levels levels;
    levels.add (programme, programme.getNumSamples());

    print (out,
           "generate: " + describeAudio (invocation.output, spec.channels, spec.sampleRate, programme.getNumSamples())
               + ", 32-bit float");
    print (out, "levels: " + levels.describe());
}
//==============================================================================
void runSoakCommand (const Invocation& invocation, std::FILE* out)
{
    SoakOptions options;
    // With no --rate the default list is used; otherwise exactly the rates given, in order and
    // including any repeats.
    options.sampleRates = invocation.sampleRates.empty() ? defaultSoakRates() : invocation.sampleRates;
    options.seconds = invocation.seconds;
    // The parser keeps the seed non-negative, so the cast to unsigned keeps its value.
    options.seed = static_cast<juce::uint64> (invocation.seed);
    options.maxBlockSize = invocation.maxBlockSize;
    options.channels = invocation.channels;
    options.ceilingMarginDb = invocation.ceilingMarginDb;

    HostedPlugin plugin (invocation.bundle);

    juce::StringArray rates;

    for (const auto rate : options.sampleRates)
        rates.add (juce::String (juce::roundToInt (rate)));

    print (out, "plug-in: " + describePlugin (plugin, invocation.bundle));
    print (out, "soak: " + channelsName (options.channels) + ", " + juce::String (options.seconds) + " s per rate at "
                    + rates.joinIntoString (", ") + " Hz, blocks of 1 to " + juce::String (options.maxBlockSize)
                    + " samples, seed " + juce::String (static_cast<juce::int64> (options.seed)));

    // Progress goes to the error stream: the standard output carries results only.
    const auto result = runSoak (plugin, options, [] (const juce::String& line) { print (stderr, line); });

    for (const auto& line : result.summary)
        print (out, line);

    // A default-constructed juce::File means no --report was given.
    if (invocation.reportFile != juce::File())
    {
        const auto json = juce::JSON::toString (result.report);
        // The report is written before the pass-or-fail decision, so a failed soak still leaves
        // it.
        writeFile (invocation.reportFile, juce::MemoryBlock (json.toRawUTF8(), json.getNumBytesAsUTF8()));
        print (out, "report: " + invocation.reportFile.getFullPathName());
    }

    if (result.violationCount == 0)
    {
        print (out, "result: passed");
        return;
    }

    // The failure is printed to the output first, and the throw then carries the violations to the
    // error stream.
    print (out, "result: failed, " + juce::String (result.violationCount) + " violations");
    throw HostError ("the soak found " + juce::String (result.violationCount) + " violations; the first:\n  "
                     + result.violations.joinIntoString ("\n  "));
}
} // namespace

// Every Command value has a case here, help included.
void runCommand (const Invocation& invocation, std::FILE* out)
{
    switch (invocation.command)
    {
        case Invocation::Command::info:
            runInfo (invocation, out);
            break;
        case Invocation::Command::render:
            runRender (invocation, out);
            break;
        case Invocation::Command::stateSave:
            runStateSave (invocation, out);
            break;
        case Invocation::Command::stateLoad:
            runStateLoad (invocation, out);
            break;
        case Invocation::Command::generate:
            runGenerate (invocation, out);
            break;
        case Invocation::Command::soak:
            runSoakCommand (invocation, out);
            break;
        case Invocation::Command::snapshot:
            runSnapshot (invocation, out);
            break;
        case Invocation::Command::editorLifecycle:
            runEditorLifecycle (invocation, out);
            break;
        case Invocation::Command::editorPresets:
            runEditorPresets (invocation, out);
            break;
        case Invocation::Command::viewSize:
            runViewSize (invocation, out);
            break;
        case Invocation::Command::help:
            print (out, usageText());
            break;
    }
}
} // namespace dzhost
