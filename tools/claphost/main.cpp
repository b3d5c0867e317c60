// claphost: our CLAP test host on the command line.
//   claphost info PLUGIN.clap                  descriptors, ports, parameters with texts, presets
//   claphost render PLUGIN.clap IN OUT [--id ID] [--preset KEY] [--double] [--block N]
//                                      [--set NAME=TEXT]...
//                                      renders a file through the plug-in (blocks of N frames, 512 by
//                                      default) into a 32-bit (or, with --double, 64-bit) float WAV
//   claphost compare A B                       exit 0 when both files hold the same samples, bit for bit
//   claphost state PLUGIN.clap OUT.bin [--id ID] [--preset KEY] [--set NAME=TEXT]...
//                                      writes the plug-in's saved state after those settings
//   claphost show-state PLUGIN.clap IN.bin [--id ID]
//                                      loads a saved state and prints every parameter's value text
// Output is written under a temporary name and renamed when complete; the input is never written.
#include "ClapHost.h"
#include "SoundFiles.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns 2 where fail() returns 1, so a script can tell a wrong command line from a run that
// failed.
int usage() {
    std::fprintf(stderr,
                 "usage: claphost info PLUGIN.clap\n"
                 "       claphost render PLUGIN.clap IN OUT [--id ID] [--preset KEY] [--double] "
                 "[--block N] [--set NAME=TEXT]...\n"
                 "       claphost compare A B\n"
                 "       claphost state PLUGIN.clap OUT.bin [--id ID] [--preset KEY] [--set NAME=TEXT]...\n"
                 "       claphost show-state PLUGIN.clap IN.bin [--id ID]\n");
    return 2;
}

// Returns the exit status as well as printing, so that callers can report and leave in one
// statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "claphost: %s\n", message.c_str());
    return 1;
}

// Creates each plug-in in turn and asks it about itself. A plug-in that can't be created ends the
// whole command, while a missing extension only leaves out its lines or prints "no".
int info(const std::string& path) {
    std::string error;
    auto module = claphost::Module::load(path, error);
    if (!module) return fail(error);
    const clap_plugin_factory* factory = module->pluginFactory();
    if (!factory) return fail("no plug-in factory");
    const auto& v = module->entry()->clap_version;
    std::printf("entry: CLAP %u.%u.%u, %u plug-in(s)\n", v.major, v.minor, v.revision,
                factory->get_plugin_count(factory));
    claphost::Host host;
    for (uint32_t i = 0; i < factory->get_plugin_count(factory); ++i) {
        const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, i);
        if (!d) continue;
        std::printf("plug-in %u: id=%s name=\"%s\" vendor=\"%s\" version=%s\n  features:", i, d->id, d->name,
                    d->vendor, d->version);
        // The feature list ends with a null pointer, and the list itself may be null.
        for (const char* const* f = d->features; f && *f; ++f)
            std::printf(" %s", *f);
        std::printf("\n");
        auto plugin = claphost::Instance::create(*module, host, d->id, error);
        if (!plugin) return fail(error);
        if (const auto* ports = plugin->extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS)) {
            // The loop value doubles as the is_input argument: 1 lists the input ports first, then
            // 0 the output ports.
            for (int input = 1; input >= 0; --input)
                for (uint32_t p = 0; p < ports->count(plugin->plugin(), input); ++p) {
                    clap_audio_port_info port{};
                    if (ports->get(plugin->plugin(), p, input, &port))
                        std::printf("  %s port %u: id=%u \"%s\" channels=%u type=%s flags=0x%x in-place=%u\n",
                                    input ? "input" : "output", p, port.id, port.name, port.channel_count,
                                    port.port_type ? port.port_type : "-", port.flags, port.in_place_pair);
                }
        }
        for (uint32_t p = 0; p < plugin->paramCount(); ++p) {
            clap_param_info param{};
            if (!plugin->paramInfo(p, param)) continue;
            // The plug-in itself turns the current value and both ends of the range into text,
            // which shows how its display behaves at the limits. A conversion that yields nothing
            // leaves an empty string.
            std::string now, low, high;
            plugin->text(param.id, plugin->value(param.id), now);
            plugin->text(param.id, param.min_value, low);
            plugin->text(param.id, param.max_value, high);
            // The id is also printed as four characters, highest byte first: 0x4761696E would
            // appear as 'Gain'.
            const uint32_t id = param.id;
            std::printf("  param %u: id=0x%08x '%c%c%c%c' \"%s\" %g..%g default=%g flags=0x%x value=\"%s\" "
                        "(\"%s\" .. \"%s\")\n",
                        p, id, static_cast<char>(id >> 24), static_cast<char>(id >> 16),
                        static_cast<char>(id >> 8), static_cast<char>(id), param.name, param.min_value,
                        param.max_value, param.default_value, param.flags, now.c_str(), low.c_str(),
                        high.c_str());
        }
        const auto* latency = plugin->extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
        std::printf("  state: %s  preset-load: %s  gui: %s\n",
                    plugin->extension<void>(CLAP_EXT_STATE) ? "yes" : "no",
                    plugin->extension<void>(CLAP_EXT_PRESET_LOAD) ? "yes" : "no",
                    plugin->extension<void>(CLAP_EXT_GUI) ? "yes" : "no");
        // The latency is asked for while the plug-in is active, as CLAP wants it, so it is
        // activated briefly at 48000 Hz with blocks of 1 to 512 frames. No audio is processed, so
        // startProcessing isn't needed.
        if (latency && plugin->activate(48000, 1, 512)) {
            std::printf("  latency: %u samples\n", latency->get(plugin->plugin()));
            plugin->deactivate();
        }
    }
    // The error text is not looked at here: a module without preset discovery just lists no
    // presets, and the command still returns 0.
    for (const auto& p : claphost::discoverPresets(*module, error)) {
        std::printf("preset %s: \"%s\" for", p.loadKey.c_str(), p.name.c_str());
        for (const auto& id : p.pluginIds)
            std::printf(" %s", id.c_str());
        std::printf("\n");
    }
    return 0;
}

// Options shared by render, state and show-state. An empty id lets the command choose the plug-in,
// and an empty preset means that none is loaded.
struct RenderOptions {
    std::string id, preset;
    bool useDouble = false;
    int block = 512;
    // Pairs of parameter name and value text in command-line order. Repeats are kept and applied
    // one after another, so the last one for a parameter wins.
    std::vector<std::pair<std::string, std::string>> settings;
};

// Streams the file through a plug-in that is already processing: read interleaved frames, split
// them into channels, process, interleave again, write. Sample is float or double and selects the
// width the plug-in processes in. Returns 0 at the end of the input or the status of fail();
// closing both files is left to the caller.
template <typename Sample>
int renderBlocks(claphost::Instance& plugin, SNDFILE* in, SNDFILE* out, int channels, int block) {
    // The buffers are sized once for a full block and never resized, which keeps the channel
    // pointers collected below valid for the whole loop.
    std::vector<Sample> interleaved(static_cast<size_t>(channels * block));
    std::vector<std::vector<Sample>> input(static_cast<size_t>(channels), std::vector<Sample>(block));
    std::vector<std::vector<Sample>> output = input;
    std::vector<Sample*> ins, outs;
    for (int c = 0; c < channels; ++c) {
        ins.push_back(input[c].data());
        outs.push_back(output[c].data());
    }
    for (;;) {
        // The last block may be shorter than the rest: 1300 frames with a block of 512 arrive as
        // 512, 512 and 276. The count returned, not the block size, drives every step below.
        const sf_count_t frames = soundfiles::readFrames(in, interleaved.data(), block);
        if (frames <= 0) break;
        // Sample c of frame n lies at n * channels + c, so in a stereo file the right channel of
        // frame 3 is at index 7.
        for (sf_count_t n = 0; n < frames; ++n)
            for (int c = 0; c < channels; ++c)
                input[c][n] = interleaved[static_cast<size_t>(n * channels + c)];
        // Anything but CONTINUE ends the render, so a plug-in that answers with a sleep or tail
        // status is treated like one that reports an error.
        if (plugin.process(static_cast<uint32_t>(frames), ins.data(), outs.data(),
                           static_cast<uint32_t>(channels)) != CLAP_PROCESS_CONTINUE)
            return fail("the plug-in refused a block");
        // The input of this block is no longer needed, so its interleaved buffer is reused for the
        // output.
        for (sf_count_t n = 0; n < frames; ++n)
            for (int c = 0; c < channels; ++c)
                interleaved[static_cast<size_t>(n * channels + c)] = output[c][n];
        if (soundfiles::writeFrames(out, interleaved.data(), frames) != frames) return fail("writing failed");
    }
    return 0;
}

// The order is fixed: preset first, then the settings, which may override it, then activation at
// the file's own sample rate, and only then the output file. A wrong option therefore fails before
// anything is written.
int renderFile(const std::string& path, const std::string& inPath, const std::string& outPath,
               const RenderOptions& options) {
    if (inPath == outPath) return fail("the output would overwrite the input");
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(inPath.c_str(), SFM_READ, &inInfo);
    if (!in) return fail("cannot read " + inPath + ": " + sf_strerror(nullptr));
    // Without --id the channel count decides: one channel takes the mono plug-in, any other count
    // the stereo one.
    const std::string id = !options.id.empty()    ? options.id
                           : inInfo.channels == 1 ? "tzm.deesser.mono"
                                                  : "tzm.deesser.stereo";
    std::string error;
    auto module = claphost::Module::load(path, error);
    // The comma expression closes the input first and then returns the status of fail(). Every
    // early return up to the render has to do the same, because the SNDFILE handle is a plain
    // pointer that nothing closes by itself.
    if (!module) return sf_close(in), fail(error);
    // Locals are destroyed in reverse order, so the plug-in goes first, then the host it was
    // created with, and the module last. Keep the declarations in this order, or plug-in code
    // could be called after the module's deinit.
    claphost::Host host;
    auto plugin = claphost::Instance::create(*module, host, id, error);
    if (!plugin) return sf_close(in), fail(error);
    if (!options.preset.empty() && !plugin->loadPreset(options.preset))
        return sf_close(in), fail("preset " + options.preset + " did not load");
    for (const auto& [name, text] : options.settings) {
        const clap_id param = plugin->paramId(name);
        double value = 0;
        // The name is checked before the text, as parse() needs a valid parameter id.
        if (param == CLAP_INVALID_ID) return sf_close(in), fail("no parameter \"" + name + "\"");
        if (!plugin->parse(param, text, value))
            return sf_close(in), fail("\"" + text + "\" is no value of " + name);
        // Each setting gets an event list of its own, with one event at time 0. The flush delivers
        // it while the plug-in is still inactive, so the values are in place before the first
        // block.
        claphost::InputEvents events;
        events.paramValue(0, param, value);
        plugin->flush(&events, nullptr);
    }
    if (!plugin->activate(inInfo.samplerate, 1, static_cast<uint32_t>(options.block)) ||
        !plugin->startProcessing())
        return sf_close(in), fail("the plug-in did not start");

    // The process id keeps two runs with the same output apart. The name lies in the output's own
    // directory because rename can't move a file across file systems.
    const std::string temporary = outPath + ".partial-" + std::to_string(::getpid());
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    // The sample width of the file follows the processing width, so 64-bit results are not rounded
    // to 32 bits on writing.
    outInfo.format = SF_FORMAT_WAV | (options.useDouble ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
    SNDFILE* out = sf_open(temporary.c_str(), SFM_WRITE, &outInfo);
    if (!out) return sf_close(in), fail("cannot write " + temporary + ": " + sf_strerror(nullptr));
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int rc = options.useDouble ? renderBlocks<double>(*plugin, in, out, inInfo.channels, options.block)
                                     : renderBlocks<float>(*plugin, in, out, inInfo.channels, options.block);
    sf_close(in);
    // sf_close stands first so that the file is closed even when rendering failed. Its result
    // counts too, since the last data and the header may be written only then.
    if (sf_close(out) != 0 || rc != 0) {
        std::remove(temporary.c_str());
        // A non-zero rc means that renderBlocks has already printed its message, so a new one is
        // printed only when closing failed.
        return rc ? rc : fail("writing " + outPath + " failed");
    }
    if (std::rename(temporary.c_str(), outPath.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot rename to " + outPath);
    }
    // The host gathers violations during the whole run, from creation through the last block, so
    // they are looked at only at the end.
    if (!host.violations().empty()) return fail("the plug-in called the host on a wrong thread");
    return 0;
}

// Applies --preset and --set NAME=TEXT (in order) to an inactive instance.
bool applySettings(claphost::Instance& plugin, const RenderOptions& options, std::string& error) {
    // The preset comes first because loading it afterwards could replace the values given with
    // --set.
    if (!options.preset.empty() && !plugin.loadPreset(options.preset)) {
        error = "preset " + options.preset + " did not load";
        return false;
    }
    // Stops at the first setting that fails and leaves the earlier ones applied; the caller then
    // gives up the instance.
    for (const auto& [name, text] : options.settings) {
        const clap_id param = plugin.paramId(name);
        double value = 0;
        if (param == CLAP_INVALID_ID) {
            error = "no parameter \"" + name + "\"";
            return false;
        }
        if (!plugin.parse(param, text, value)) {
            error = "\"" + text + "\" is no value of " + name;
            return false;
        }
        // With the instance inactive there is no process call to carry the event, so flush hands
        // it over directly.
        claphost::InputEvents events;
        events.paramValue(0, param, value);
        plugin.flush(&events, nullptr);
    }
    return true;
}

// Creates the plug-in, applies the settings and saves without ever activating it, so the state
// depends on the preset and settings alone and not on any audio. Without --id the stereo plug-in
// is used, as there is no input file to choose by.
int saveState(const std::string& path, const std::string& outPath, const RenderOptions& options) {
    std::string error;
    auto module = claphost::Module::load(path, error);
    if (!module) return fail(error);
    claphost::Host host;
    auto plugin = claphost::Instance::create(*module, host,
                                             options.id.empty() ? "tzm.deesser.stereo" : options.id, error);
    // Both calls leave their reason in the same string, and the second runs only if the first gave
    // an instance.
    if (!plugin || !applySettings(*plugin, options, error)) return fail(error);
    std::vector<uint8_t> bytes;
    if (!plugin->save(bytes)) return fail("the plug-in saved no state");
    const std::string temporary = outPath + ".partial-" + std::to_string(::getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return fail("cannot write " + temporary);
    // An empty state counts as written, since 0 bytes were asked for and 0 were written.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose has to run whatever fwrite returned, and buffered data may fail to reach the disk
    // only there. The rename comes last, so it happens only after a full write and a clean close.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), outPath.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot write " + outPath);
    }
    return 0;
}

// Of the options only the id is used here. The plug-in must be the one the state belongs to, with
// stereo as the default, the same as in saveState.
int showState(const std::string& path, const std::string& inPath, const RenderOptions& options) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(inPath.c_str(), "rb");
    if (!file) return fail("cannot read " + inPath);
    uint8_t buffer[4096];
    // Reads in pieces until fread returns 0, so the size needn't be known: 10000 bytes arrive as
    // 4096, 4096 and 1808.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    std::string error;
    auto module = claphost::Module::load(path, error);
    if (!module) return fail(error);
    claphost::Host host;
    auto plugin = claphost::Instance::create(*module, host,
                                             options.id.empty() ? "tzm.deesser.stereo" : options.id, error);
    if (!plugin) return fail(error);
    if (!plugin->load(bytes))
        return fail("the plug-in refused the state (" + std::to_string(bytes.size()) + " bytes)");
    for (uint32_t p = 0; p < plugin->paramCount(); ++p) {
        clap_param_info info{};
        std::string text;
        // Prints NAME=TEXT, the form --set takes. A parameter without info or without a value text
        // is left out.
        if (plugin->paramInfo(p, info) && plugin->text(info.id, plugin->value(info.id), text))
            std::printf("%s=%s\n", info.name, text.c_str());
    }
    return 0;
}

int compare(const std::string& a, const std::string& b) {
    std::string error;
    const int rc = soundfiles::compare(a, b, error);
    // A negative result means that the comparison itself failed and becomes a message with status
    // 1. Zero and positive results are passed on unchanged as the exit status.
    return rc < 0 ? fail(error) : rc;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    if (args[0] == "info" && args.size() == 2) return info(args[1]);
    if (args[0] == "compare" && args.size() == 3) return compare(args[1], args[2]);
    // The sizes count the command word: render needs three paths after it, the state commands two.
    // Options start right behind them, at index 4 or 3.
    const bool render = args[0] == "render" && args.size() >= 4;
    const bool state = (args[0] == "state" || args[0] == "show-state") && args.size() >= 3;
    if (render || state) {
        RenderOptions options;
        for (size_t i = render ? 4 : 3; i < args.size(); ++i) {
            const std::string& a = args[i];
            // An option that needs a value but stands last fails its condition, falls through to
            // the final else and prints the usage.
            const bool more = i + 1 < args.size();
            if (a == "--double") {
                options.useDouble = true;
            } else if (a == "--id" && more) {
                options.id = args[++i];
            } else if (a == "--preset" && more) {
                options.preset = args[++i];
            } else if (a == "--block" && more) {
                char* end = nullptr;
                const long n = std::strtol(args[++i].c_str(), &end, 10);
                // The whole word must be a number: "512x" leaves end at the x and is refused. An
                // empty word parses as 0 and fails the lower limit, and a number too large for
                // long is clamped and fails the upper one.
                if (*end || n < 1 || n > 65536) return usage();
                options.block = static_cast<int>(n);
            } else if (a == "--set" && more) {
                const std::string& s = args[++i];
                // Splits at the first '=', so the text may hold more of them: "A=b=c" sets A to
                // "b=c". An empty text passes here and is left for the plug-in to judge.
                const size_t eq = s.find('=');
                if (eq == std::string::npos) return usage();
                options.settings.emplace_back(s.substr(0, eq), s.substr(eq + 1));
            } else {
                return usage();
            }
        }
        if (args[0] == "state") return saveState(args[1], args[2], options);
        if (args[0] == "show-state") return showState(args[1], args[2], options);
        return renderFile(args[1], args[2], args[3], options);
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    return usage();
}
