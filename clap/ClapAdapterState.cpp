// The CLAP adapter's state streams and the effect's factory presets through preset-load.
#include "ClapAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// State and presets

bool ClapAdapter::saveState(const clap_ostream* stream) {
    TZM_CLAP_MAIN_THREAD("state.save", false);
    mainTick();
    if (!effect || !stream || !stream->write) return false;
    uint8_t record[kMaxStateBytes];
    // mainView and mainBypass read the second effect while the audio side still has changes to
    // take, so a save right after an edit already contains it.
    const int32_t size = clapstate::write(mainView(), mainBypass(), record, kMaxStateBytes);
    if (size <= 0) return false;
    // A stream may take fewer bytes than offered. With a size of 100 and a first write of 60, the
    // next round offers the remaining 40 from record + 60.
    for (int32_t written = 0; written < size;) {
        const int64_t n = stream->write(stream, record + written, static_cast<uint64_t>(size - written));
        if (n <= 0 || n > size - written) return false;
        written += static_cast<int32_t>(n);
    }
    return true;
}

// Collects the whole stream in loadBuffer before anything is applied, so a read that fails halfway
// leaves the parameters as they were.
bool ClapAdapter::loadState(const clap_istream* stream) {
    TZM_CLAP_MAIN_THREAD("state.load", false);
    if (!stream || !stream->read) return false;
    // One byte more than any record may have, so that a longer stream is noticed and refused.
    uint8_t* buffer = loadBuffer;
    if (!buffer) return false;
    int32_t size = 0;
    // size stays at or below the maximum inside the loop, so each read asks for at least one byte
    // and never for more than the buffer's remaining room.
    while (size <= kMaxStateBytes) {
        const int64_t n =
            stream->read(stream, buffer + size, static_cast<uint64_t>(kMaxStateBytes + 1 - size));
        if (n == 0) break;
        if (n < 0 || n > kMaxStateBytes + 1 - size) return false;
        size += static_cast<int32_t>(n);
    }
    if (size > kMaxStateBytes) return false;
    return applyStateRecord(buffer, size);
}

bool ClapAdapter::loadPreset(uint32_t kind, const char* location, const char* loadKey) {
    TZM_CLAP_MAIN_THREAD("preset_load.from_location", false);
    if (!effect) return false;
    const auto fail = [&](const char* why) {
        char message[160];
        std::snprintf(message, sizeof message, "%s: %s", recipe.productName, why);
        if (hostPresetLoad && hostPresetLoad->on_error)
            hostPresetLoad->on_error(host, kind, location, loadKey, 0, message);
        return false;
    };
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) return fail("only its own presets load");
    // Load keys are the preset numbers "1" to "9" as text.
    int32_t number = -1;
    // The checks run left to right, so the second character is read only after a digit was found
    // in the first. "10" fails because its second character is not the terminator.
    if (loadKey && loadKey[0] >= '1' && loadKey[0] <= '9' && loadKey[1] == 0) number = loadKey[0] - '0';
    if (number < 1 || number > effect->getFactoryPresetCount()) return fail("no such preset");
    char name[64] = {};
    uint8_t record[256] = {};
    // Keys count from 1 and the effect's presets from 0, so key "3" asks for preset 2. Passing 63
    // keeps the last zero of name out of the offered length.
    const int32_t size = effect->getFactoryPreset(number - 1, name, 63, record, sizeof record);
    if (size <= 0 || size > static_cast<int32_t>(sizeof record) || !applyStateRecord(record, size))
        return fail("the preset could not be loaded");
    // The host hears of the load only after the record was applied; a refused record goes through
    // fail instead.
    if (hostPresetLoad && hostPresetLoad->loaded) hostPresetLoad->loaded(host, kind, location, loadKey);
    if (hostState && hostState->mark_dirty) hostState->mark_dirty(host);
    return true;
}
