// The class ids of the module, as four words each (laid out per target by makeUid). Fixed forever:
// hosts store them in sessions. The stereo ids are derived from the VST 2.4 plug-in ('VST' or 'VSE',
// 'TZD1', "tzm de-es"); the mono ones are ids of their own.
#pragma once

#include "vst3_abi.h"

namespace tzm_vst3 {
constexpr vst3::Uid kStereoProcessor = vst3::makeUid(0x56535454, 0x5A443174, 0x7A6D2064, 0x652D6573);
constexpr vst3::Uid kStereoController = vst3::makeUid(0x56534554, 0x5A443174, 0x7A6D2064, 0x652D6573);
constexpr vst3::Uid kMonoProcessor = vst3::makeUid(0x309587B8, 0x5C464B40, 0xEE28990C, 0x6FF1E879);
constexpr vst3::Uid kMonoController = vst3::makeUid(0xE91C504A, 0x6FA9566E, 0xED37DB45, 0x923565DA);
constexpr const char* kStereoProcessorText = "565354545A4431747A6D2064652D6573";
constexpr const char* kStereoControllerText = "565345545A4431747A6D2064652D6573";
constexpr const char* kMonoProcessorText = "309587B85C464B40EE28990C6FF1E879";
constexpr const char* kMonoControllerText = "E91C504A6FA9566EED37DB45923565DA";
} // namespace tzm_vst3
