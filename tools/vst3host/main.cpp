// vst3host: our VST 3 test host on the command line.
//   vst3host info BUNDLE                     factory, classes, buses, parameters with texts, programs
//   vst3host render BUNDLE IN OUT [--class NAME] [--preset N] [--state FILE] [--double] [--block N]
//                                      renders a file through the plug-in (blocks of N frames, 512 by
//                                      default) into a 32-bit (or, with --double, 64-bit) float WAV;
//                                      --preset N: program N (0 "Default", 1 to 9 the factory presets),
//                                      chosen in one instance and carried to the rendering one as its
//                                      saved state, as a host reopening a project does
//   vst3host compare A B                     exit 0 when both files hold the same samples, bit for bit
//   vst3host state BUNDLE OUT.bin [--class NAME] [--preset N]
//                                      writes the processor's saved state
// Output is written under a temporary name and renamed when complete; the input is never written.
#include "SoundFiles.h"
#include "Vst3Host.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vst3;

namespace {

// Runs one of four commands chosen by the first argument: listing a plug-in, rendering a sound
// file through it, comparing two sound files, or writing a saved state. main checks the arguments
// and passes the options on; each command loads the module itself and creates the instances it
// needs. A preset is never chosen in the rendering instance: presetState picks it in a separate
// one and only the saved bytes move over. Errors are printed to stderr and become the exit code, 2
// for wrong usage and 1 for a failure.
int usage() {
    std::fprintf(stderr, "usage: vst3host info BUNDLE\n"
                         "       vst3host render BUNDLE IN OUT [--class NAME] [--preset N] [--state FILE] "
                         "[--double] [--block N]\n"
                         "       vst3host compare A B\n"
                         "       vst3host state BUNDLE OUT.bin [--class NAME] [--preset N]\n");
    return 2;
}

// Returns the exit code, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "vst3host: %s\n", message.c_str());
    return 1;
}

struct Options {
    std::string className, stateFile;
    // -1 means no preset was asked for; 0 cannot serve for that, being a program itself.
    int preset = -1;
    bool useDouble = false;
    int block = 512;
};

int info(const std::string& path) {
    std::string error;
    // Declared before any instance, so it is destroyed after them, as the plug-in's code must
    // outlast its objects.
    auto module = vst3host::Module::load(path, error);
    if (!module) return fail(error);
    IPluginFactory* factory = module->factory();
    PFactoryInfo fi{};
    factory->getFactoryInfo(&fi);
    std::printf("factory: vendor=\"%s\" flags=0x%x classes=%d\n", fi.vendor, fi.flags,
                factory->countClasses());
    void* obj = nullptr;
    IPluginFactory2* factory2 = nullptr;
    if (factory->queryInterface(reinterpret_cast<const char*>(iid::IPluginFactory2.bytes), &obj) == kResultOk)
        factory2 = static_cast<IPluginFactory2*>(obj);
    for (int32_t i = 0; i < factory->countClasses(); ++i) {
        PClassInfo2 ci{};
        // The listing relies on the second factory interface: without it, or when a class gives no
        // such info, the class is passed over.
        if (!factory2 || factory2->getClassInfo2(i, &ci) != kResultOk) continue;
        vst3::Uid uid{};
        std::memcpy(uid.bytes, ci.cid, 16);
        char text[33];
        uidText(uid, text);
        std::printf("class %d: cid=%s category=\"%s\" name=\"%s\" sub=\"%s\" version=%s sdk=\"%s\"\n", i,
                    text, ci.category, ci.name, ci.subCategories, ci.version, ci.sdkVersion);
        // Only processor classes can be instantiated by create; the others, such as controllers,
        // get just the line above.
        if (std::strcmp(ci.category, kVstAudioEffectClass) != 0) continue;
        // Each processor class gets an instance of its own, which ends with this turn of the loop.
        auto instance = vst3host::Instance::create(*module, i, error);
        if (!instance) return fail(error);
        for (int dir = 0; dir < 2; ++dir)
            for (int32_t b = 0; b < instance->component->getBusCount(kAudio, dir); ++b) {
                BusInfo bus{};
                instance->component->getBusInfo(kAudio, dir, b, &bus);
                std::printf("  %s bus %d: \"%s\" channels=%d\n", dir == kInput ? "input" : "output", b,
                            vst3host::narrow(bus.name).c_str(), bus.channelCount);
            }
        IEditController* c = instance->controller;
        for (int32_t p = 0; p < c->getParameterCount(); ++p) {
            ParameterInfo pi{};
            if (c->getParameterInfo(p, &pi) != kResultOk) continue;
            // The value now, printed as text beside the texts for 0.0 and 1.0, the two ends of the
            // normalized range.
            const double now = c->getParamNormalized(pi.id);
            std::printf(
                "  param %d: id=0x%08x \"%s\" unit=\"%s\" steps=%d default=%g flags=0x%x value=\"%s\" "
                "(\"%s\" .. \"%s\")\n",
                p, pi.id, vst3host::narrow(pi.title).c_str(), vst3host::narrow(pi.units).c_str(),
                pi.stepCount, pi.defaultNormalizedValue, pi.flags, instance->text(pi.id, now).c_str(),
                instance->text(pi.id, 0.0).c_str(), instance->text(pi.id, 1.0).c_str());
        }
        obj = nullptr;
        // Programs are optional: a controller without IUnitInfo simply has none listed. Otherwise
        // the reference obtained here is released below.
        if (c->queryInterface(reinterpret_cast<const char*>(iid::IUnitInfo.bytes), &obj) == kResultOk) {
            auto* units = static_cast<IUnitInfo*>(obj);
            ProgramListInfo list{};
            // Looks at the first program list only.
            if (units->getProgramListCount() > 0 && units->getProgramListInfo(0, &list) == kResultOk)
                for (int32_t k = 0; k < list.programCount; ++k) {
                    String128 name{};
                    units->getProgramName(list.id, k, name);
                    std::printf("  program %d: \"%s\"\n", k, vst3host::narrow(name).c_str());
                }
            units->release();
        }
        std::printf("  latency=%u tail=%u 64-bit=%s\n", instance->processor->getLatencySamples(),
                    instance->processor->getTailSamples(),
                    instance->processor->canProcessSampleSize(kSample64) == kResultTrue ? "yes" : "no");
    }
    // Returns the reference from queryInterface; the one Module holds is separate.
    if (factory2) factory2->release();
    return 0;
}

// The saved state of program preset, chosen in an instance of its own as a host does (a flush).
bool presetState(vst3host::Module& module, int32_t cls, int preset, std::vector<uint8_t>& state,
                 std::string& error) {
    auto instance = vst3host::Instance::create(module, cls, error);
    if (!instance) return false;
    ParameterInfo program{};
    bool found = false;
    // found is tested before the next query, so program still describes the matching parameter
    // when the loop ends.
    for (int32_t p = 0; p < instance->controller->getParameterCount() && !found; ++p)
        found = instance->controller->getParameterInfo(p, &program) == kResultOk &&
                (program.flags & kIsProgramChange);
    // stepCount is one less than the number of programs, so it is itself the highest valid number.
    if (!found || preset < 0 || preset > program.stepCount) {
        error = "no program " + std::to_string(preset);
        return false;
    }
    // Programs are spread evenly over 0 to 1: with ten programs stepCount is 9, and preset 3
    // becomes 3/9, about 0.333.
    const double value = static_cast<double>(preset) / program.stepCount;
    // This informs the controller alone. The state is read from the processor, which learns of the
    // program through the process call below.
    instance->controller->setParamNormalized(program.id, value);
    if (!instance->start(48000, 512, kSample32)) {
        error = "the plug-in did not start";
        return false;
    }
    vst3host::ParameterChanges changes;
    changes.add(program.id, 0, value);
    // Zero frames and no buffers: the call exists only to hand the change to the processor.
    instance->process<float>(nullptr, nullptr, 0, &changes);
    instance->stop();
    return instance->saveState(state);
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t buffer[4096];
    // The piece size n matters at the end: a file of 10000 bytes arrives as 4096, 4096 and 1808.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

// Splits interleaved frames into one buffer per channel, processes them and joins them again.
// Every frame read gives one frame written and nothing is fed in after the end, so the output is
// as long as the input and any delay of the plug-in stays in it.
template <typename Sample>
int renderBlocks(vst3host::Instance& plugin, SNDFILE* in, SNDFILE* out, int channels, int block) {
    std::vector<Sample> interleaved(static_cast<size_t>(channels * block));
    std::vector<std::vector<Sample>> input(static_cast<size_t>(channels), std::vector<Sample>(block));
    std::vector<std::vector<Sample>> output = input;
    std::vector<Sample*> ins, outs;
    // These pointers stay valid throughout the loop because the channel buffers are never resized
    // after this.
    for (int c = 0; c < channels; ++c) {
        ins.push_back(input[c].data());
        outs.push_back(output[c].data());
    }
    for (;;) {
        // block is the most that is read at once; the last block may be shorter, and its real
        // length goes to the plug-in and to the writer.
        const sf_count_t frames = soundfiles::readFrames(in, interleaved.data(), block);
        if (frames <= 0) break;
        // The samples of a frame lie side by side: in stereo, frame 5 of channel 1 is at 5 * 2 + 1
        // = 11.
        for (sf_count_t n = 0; n < frames; ++n)
            for (int c = 0; c < channels; ++c)
                input[c][n] = interleaved[static_cast<size_t>(n * channels + c)];
        // No parameter changes are passed, so the settings are those the instance had when it was
        // started.
        if (plugin.process<Sample>(ins.data(), outs.data(), static_cast<int32_t>(frames), nullptr) !=
            kResultOk)
            return fail("the plug-in refused a block");
        for (sf_count_t n = 0; n < frames; ++n)
            for (int c = 0; c < channels; ++c)
                interleaved[static_cast<size_t>(n * channels + c)] = output[c][n];
        // A short write counts as a failure, so that the caller discards the partial file.
        if (soundfiles::writeFrames(out, interleaved.data(), frames) != frames) return fail("writing failed");
    }
    return 0;
}

int render(const std::string& path, const std::string& inPath, const std::string& outPath,
           const Options& options) {
    if (inPath == outPath) return fail("the output would overwrite the input");
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(inPath.c_str(), SFM_READ, &inInfo);
    if (!in) return fail("cannot read " + inPath + ": " + sf_strerror(nullptr));
    std::string error;
    auto module = vst3host::Module::load(path, error);
    // The comma operator closes the input first and then returns the result of fail; the exits
    // below use the same form.
    if (!module) return sf_close(in), fail(error);
    // A class given by name wins. Otherwise a file with one channel gets the mono class and any
    // other count the second name, which the channel check further down may still turn away.
    const std::string name = !options.className.empty() ? options.className
                             : inInfo.channels == 1     ? "TZM De-Esser (Mono)"
                                                        : "TZM De-Esser";
    const int32_t cls = module->findProcessor(name);
    if (cls < 0) return sf_close(in), fail("no class \"" + name + "\"");
    std::vector<uint8_t> state;
    // Uses a temporary instance that is gone before the rendering one is created.
    if (options.preset >= 0 && !presetState(*module, cls, options.preset, state, error))
        return sf_close(in), fail(error);
    if (!options.stateFile.empty() && !readFile(options.stateFile, state))
        return sf_close(in), fail("cannot read " + options.stateFile);
    auto plugin = vst3host::Instance::create(*module, cls, error);
    if (!plugin) return sf_close(in), fail(error);
    // process hands the plug-in as many channel pointers as the instance has channels, while the
    // buffers are sized from the file, so the two counts must agree.
    if (plugin->channels != inInfo.channels) return sf_close(in), fail("the class has another channel count");
    // Loaded before start, while the processor is still inactive. An empty state leaves the
    // plug-in at its own defaults.
    if (!state.empty() && !plugin->loadState(state))
        return sf_close(in), fail("the plug-in refused the state");
    if (!plugin->start(inInfo.samplerate, options.block, options.useDouble ? kSample64 : kSample32))
        return sf_close(in), fail("the plug-in did not start");

    // The process id keeps runs in parallel apart, and staying next to the target lets the rename
    // work within one file system.
    const std::string temporary = outPath + ".partial-" + std::to_string(::getpid());
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_WAV | (options.useDouble ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
    SNDFILE* out = sf_open(temporary.c_str(), SFM_WRITE, &outInfo);
    if (!out) return sf_close(in), fail("cannot write " + temporary + ": " + sf_strerror(nullptr));
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int rc = options.useDouble ? renderBlocks<double>(*plugin, in, out, inInfo.channels, options.block)
                                     : renderBlocks<float>(*plugin, in, out, inInfo.channels, options.block);
    sf_close(in);
    // sf_close stands first so that the output is closed even when rendering failed; its own
    // result reveals data that could not be written out.
    if (sf_close(out) != 0 || rc != 0) {
        std::remove(temporary.c_str());
        // A nonzero rc was already reported by renderBlocks, so it is passed on without a second
        // message.
        return rc ? rc : fail("writing " + outPath + " failed");
    }
    // Only a complete file gets this far, so outPath never shows a half-written one.
    if (std::rename(temporary.c_str(), outPath.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot rename to " + outPath);
    }
    return 0;
}

int saveState(const std::string& path, const std::string& outPath, const Options& options) {
    std::string error;
    auto module = vst3host::Module::load(path, error);
    if (!module) return fail(error);
    // There is no sound file here to suggest a channel count, so the default is a fixed name.
    const int32_t cls = module->findProcessor(options.className.empty() ? "TZM De-Esser" : options.className);
    if (cls < 0) return fail("no such class");
    std::vector<uint8_t> state;
    if (options.preset >= 0) {
        if (!presetState(*module, cls, options.preset, state, error)) return fail(error);
    } else {
        // Without a preset the state is that of a fresh instance which was never started.
        auto plugin = vst3host::Instance::create(*module, cls, error);
        // error is still empty when the instance was created but refused to give its state, hence
        // the substitute text.
        if (!plugin || !plugin->saveState(state)) return fail(error.empty() ? "no state" : error);
    }
    const std::string temporary = outPath + ".partial-" + std::to_string(::getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return fail("cannot write " + temporary);
    const bool written = std::fwrite(state.data(), 1, state.size(), file) == state.size();
    // The order does the work: fclose runs in every case and reports failed flushing, and the
    // rename is reached only when all bytes were written.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), outPath.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot write " + outPath);
    }
    return 0;
}

int compare(const std::string& a, const std::string& b) {
    std::string error;
    const int rc = soundfiles::compare(a, b, error);
    // A negative result means the comparison itself failed and becomes exit code 1; other results
    // are the exit code as they stand.
    return rc < 0 ? fail(error) : rc;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    if (args[0] == "info" && args.size() == 2) return info(args[1]);
    if (args[0] == "compare" && args.size() == 3) return compare(args[1], args[2]);
    // The counts include the command word: render needs three paths after it and state two.
    // Further arguments are left to the option loop.
    const bool isRender = args[0] == "render" && args.size() >= 4;
    const bool isState = args[0] == "state" && args.size() >= 3;
    if (!isRender && !isState) return usage();
    Options options;
    // Starts behind the fixed arguments, at index 4 for render and 3 for state.
    for (size_t i = isRender ? 4 : 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last matches no branch and ends in the usage
        // text.
        const bool more = i + 1 < args.size();
        if (a == "--double") {
            options.useDouble = true;
        } else if (a == "--class" && more) {
            options.className = args[++i];
        } else if (a == "--state" && more) {
            options.stateFile = args[++i];
        } else if ((a == "--preset" || a == "--block") && more) {
            char* end = nullptr;
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            // end points to the first character not used, so "12x" is refused. The range 0 to
            // 65536 applies to both options; 0 is a valid preset, but the test below refuses it as
            // a block size.
            if (*end || n < 0 || n > 65536) return usage();
            if (a == "--preset")
                options.preset = static_cast<int>(n);
            else if (n < 1)
                return usage();
            else
                options.block = static_cast<int>(n);
        } else {
            return usage();
        }
    }
    return isRender ? render(args[1], args[2], args[3], options) : saveState(args[1], args[2], options);
}
