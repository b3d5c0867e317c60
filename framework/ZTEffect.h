// The host-independent effect object: the parameter store with its rows of settings, step
// quantisation, notification events to the concrete effect, the host-action route back to the host,
// the processing context, the state record, the undo history and the setting operations.
// Concrete effects override the virtual operations below; their order is the class's contract.
#pragma once

#include <atomic>
#include <cstdint>

class ZTEditor;
class ZTEffect;

// Events delivered to the concrete effect through onEvent (event, index).
enum ZTEffectEvent : int32_t {
    Reset = 0,
    Deactivate = 1,
    ParameterChanged = 2,
    GestureBegin = 3,
    GestureEnd = 4,
    TransportStarted = 5,
    TransportStopped = 6,
    TempoChanged = 7,
    BypassChanged = 8,
    ChannelConfigChanged = 9,
    MetersReset = 10,
    IndicatorsReset = 11,
    ProcessingReset = 12,
    BlockProcessed = 13,
};

// Requests that the effect and its editor send towards the host through callHost.
enum class ZTHostAction : int32_t {
    SetParameter = 0,
    BeginEdit = 1,
    EndEdit = 2,
    ParameterValueChanged = 3,
    GestureBegin = 4,
    GestureEnd = 5,
    ResizeWindow = 7,
    ModifierClick = 8,
    Idle = 9,
    OpenUrl = 10,
    OpenUrl2 = 11,
    OpenUrl3 = 12,
    OpenUrl4 = 13,
};

// Parameter flags (getParameterFlags).
// clang-format off
constexpr uint32_t kParameterShared = 0x01;        // one value for all settings, stored in row 0
constexpr uint32_t kParameterNotAutomatable = 0x02;
constexpr uint32_t kParameterNotASwitch = 0x04;    // two steps, but not to be shown as on/off
constexpr uint32_t kParameterAlwaysAnnounce = 0x08;
// clang-format on

// Feature flags (getFeatureFlags).
constexpr uint32_t kFeatureNoSoftBypass = 0x08;
constexpr uint32_t kFeatureHasTail = 0x10;
constexpr uint32_t kFeatureSidechain = 0x20;
constexpr uint32_t kFeatureDoublePrecision = 0x40;
constexpr uint32_t kFeatureUndoHistory = 0x80;
constexpr uint32_t kFeatureManyEqualChannels = 0x100;

using ZTHostCallback = int32_t (*)(void* context, int32_t action, int32_t index, float value, intptr_t data,
                                   int32_t extra);

// Process-wide count of live effects; when it drops to 0 the hook (the editor's bitmap cache
// purge) runs on the destroying thread.
int32_t liveEffectCount();
using ZTLastEffectHook = void (*)();
void setLastEffectDestroyedHook(ZTLastEffectHook hook);

// Makes the editor of an effect (null when it cannot); see ZTEffect::setEditorFactory.
using ZTEditorFactory = ZTEditor* (*)(ZTEffect* effect);

class ZTEffect {
public:
    ZTEffect(int32_t creatorValue1, int32_t creatorValue2, int32_t settingCount, int32_t parameterCount,
             int32_t effectValue1, int32_t effectValue2);
    ZTEffect(const ZTEffect&) = delete;
    ZTEffect& operator=(const ZTEffect&) = delete;

    // [param] The editor createEditor makes: the factory's, or none while no factory is set (the
    // default). A plug-in module sets the editor its build chose right after creating the effect,
    // so that the effect itself never depends on an editor.
    void setEditorFactory(ZTEditorFactory factory) { editorFactory = factory; }

    // Threads: [audio] the host's processing thread; [param] any host thread that changes the effect
    // (the host's GUI or automation thread, the editor through callHost), never blocking the audio
    // thread; [UI] the editor's thread; [any] any thread (reads that need no guard); [stopped] only
    // while the audio thread is not processing (between suspend and resume). onEvent (41) runs on
    // the thread of the operation that raises the event: [audio] for BlockProcessed, the transport
    // and tempo events, [param] for the others.
    // clang-format off
    virtual ~ZTEffect();                                                                        // 1 [param, stopped]
    virtual bool handleHostAction(int32_t action, int32_t index, float value, intptr_t data,
                                  int32_t extra);                                              // 2 [param]
    virtual void reset();                                                                       // 3 [param, stopped]
    virtual void deactivate();                                                                  // 4 [param, stopped]
    virtual void setHostCallback(void* context, ZTHostCallback callback);                       // 5 [param, stopped]
    virtual int32_t callHost(int32_t action, int32_t index, float value, intptr_t data,
                             int32_t extra);                                                    // 6 [any]
    virtual int32_t writeState(uint8_t* buffer, int32_t capacity);                              // 7 [param]
    virtual int32_t readState(const uint8_t* data, int32_t length, bool notifyHost);            // 8 [param]
    virtual void pushUndoState();                                                               // 9 [param]
    virtual void undo(bool notifyHost);                                                         // 10 [param]
    virtual void redo(bool notifyHost);                                                         // 11 [param]
    virtual int32_t getFactoryPresetCount();                                                    // 12 [any]
    virtual int32_t getFactoryPreset(int32_t index, char* name, int32_t nameMaxLength, uint8_t* record,
                                     int32_t recordCapacity);                                   // 13 [param]
    virtual ZTEditor* createEditor();                                                           // 14 [UI]
    virtual int32_t getChangeCount();                                                           // 15 [any]
    virtual void bumpChangeCount();                                                             // 16 [param]
    virtual int32_t getCreatorValue1();                                                         // 17 [any]
    virtual int32_t getCreatorValue2();                                                         // 18 [any]
    virtual uint32_t getFeatureFlags();                                                         // 19 [any]
    virtual uint32_t getCategoryFlags();                                                        // 20 [any]
    virtual float getSampleRate();                                                              // 21 [any]
    virtual int32_t getMaxBlockSize();                                                          // 22 [any]
    virtual void setSampleRateAndBlockSize(float rate, int32_t maxBlockSize);                   // 23 [param, stopped]
    virtual bool isBypassed();                                                                  // 24 [any]
    virtual void setBypass(bool bypass);                                                        // 25 [param]
    virtual int32_t getLatency();                                                               // 26 [any]
    virtual int32_t getSettingCount();                                                          // 27 [any]
    virtual int32_t getParameterCount();                                                        // 28 [any]
    virtual int32_t getEffectValue1();                                                          // 29 [any]
    virtual int32_t getEffectValue2();                                                          // 30 [any]
    virtual bool queryOption(int32_t a, int32_t b, int32_t c, int32_t d);                       // 31 [any]
    virtual bool isChannelConfigSupported(int32_t inputs, int32_t outputs);                     // 32 [any]
    virtual bool setChannelConfig(int32_t inputs, int32_t outputs);                             // 33 [param, stopped]
    virtual int32_t getInputChannelCount();                                                     // 34 [any]
    virtual int32_t getOutputChannelCount();                                                    // 35 [any]
    virtual int32_t getCurrentSetting();                                                        // 36 [any]
    virtual void selectSetting(int32_t setting, bool notifyHost);                               // 37 [param]
    virtual void copySetting();                                                                 // 38 [param]
    virtual void pasteSetting(bool notifyHost);                                                 // 39 [param]
    virtual void resetSetting(bool notifyHost);                                                 // 40 [param]
    virtual void onEvent(int32_t event, int32_t index);                                         // 41 [param]
    virtual void blockProcessed();                                                              // 42 [audio]
    virtual void transportStarted();                                                            // 43 [audio]
    virtual void transportStopped();                                                            // 44 [audio]
    virtual float getTempo();                                                                   // 45 [any]
    virtual void setTempo(float bpm);                                                           // 46 [audio]
    virtual void beginGesture(int32_t index, bool notifyHost);                                  // 47 [UI]
    virtual void endGesture(int32_t index, bool notifyHost);                                    // 48 [UI]
    virtual void beginEdit(int32_t index);                                                      // 49 [param]
    virtual void endEdit(int32_t index);                                                        // 50 [param]
    virtual float getParameterNormalized(int32_t index);                                        // 51 [any]
    virtual int32_t getParameterId(int32_t index);                                              // 52 [any]
    virtual int32_t getParameterIndex(int32_t id);                                              // 53 [any]
    virtual float getParameterDefault(int32_t index);                                           // 54 [any]
    virtual float getSettingDefault(int32_t index, int32_t setting);                            // 55 [any]
    virtual uint32_t getParameterFlags(int32_t index);                                          // 56 [any]
    virtual int32_t getParameterStepCount(int32_t index);                                       // 57 [any]
    virtual int32_t getParameterStep(int32_t index);                                            // 58 [any]
    virtual int32_t normalizedToStep(int32_t index, float value);                               // 59 [any]
    virtual float stepToNormalized(int32_t index, int32_t step);                                // 60 [any]
    virtual float textToNormalized(int32_t index, const char* text);                            // 61 [any]
    virtual void setParameterNormalized(int32_t index, float value, bool notifyHost, bool direct); // 62 [param]
    virtual void refreshParameter(int32_t index);                                               // 63 [param]
    virtual void getParameterName(int32_t index, char* buffer, int32_t maxLength);              // 64 [any]
    virtual void getParameterValueText(int32_t index, char* buffer, int32_t maxLength);         // 65 [any]
    virtual bool normalizedToText(int32_t index, char* buffer, int32_t maxLength, float value); // 66 [any]
    virtual void getParameterUnit(int32_t index, char* buffer, int32_t maxLength);              // 67 [any]
    virtual void getParameterValueTextWithUnit(int32_t index, char* buffer, int32_t maxLength); // 68 [any]
    virtual bool normalizedToTextWithUnit(int32_t index, char* buffer, int32_t maxLength,
                                          float value);                                         // 69 [any]
    virtual int32_t getParameterList(int32_t list, int32_t kind, int32_t* indexes);             // 70 [any]
    virtual float getMeterNormalized(int32_t meter);                                            // 71 [UI]
    virtual float getMeterValue(int32_t meter);                                                 // 72 [UI]
    virtual int32_t getMeterType(int32_t meter);                                                // 73 [any]
    virtual void getMeterName(int32_t meter, char* buffer, int32_t maxLength);                  // 74 [any]
    virtual void getMeterValueText(int32_t meter, char* buffer, int32_t maxLength);             // 75 [UI]
    virtual bool meterToText(int32_t meter, char* buffer, int32_t maxLength, float value);      // 76 [any]
    virtual void getMeterUnit(int32_t meter, char* buffer, int32_t maxLength);                  // 77 [any]
    virtual void getMeterValueTextWithUnit(int32_t meter, char* buffer, int32_t maxLength);     // 78 [UI]
    virtual bool meterToTextWithUnit(int32_t meter, char* buffer, int32_t maxLength, float value); // 79 [any]
    virtual void resetMeters();                                                                 // 80 [param]
    virtual int32_t getIndicatorState(int32_t index);                                           // 81 [UI]
    virtual void getInfoText(int32_t index, char* buffer, int32_t maxLength);                   // 82 [any]
    virtual void resetIndicators();                                                             // 83 [param]
    virtual bool handleRequest(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);          // 84 [param]
    virtual void prepareToProcess();                                                            // 85 [param, stopped]
    virtual bool canProcess(int32_t frameCount);                                                // 86 [audio]
    virtual void processFloat(const float* const* inputs, float* const* outputs, int32_t frameCount);   // 87 [audio]
    virtual void processDouble(const double* const* inputs, double* const* outputs, int32_t frameCount); // 88 [audio]
    // Whether parameter index means anything when the effect runs channels channels each way (false
    // for a control that only a wider stream has); formats that list parameters per channel
    // configuration leave the others out. Default: every parameter, whatever the channels.
    virtual bool hasParameterForChannels(int32_t index, int32_t channels);                      // 89 [any]
    // Where parameter index goes among changes that arrive together (the values of a record, several
    // host changes at one sample): lower ranks first. A parameter that chooses the setting the others
    // are stored in ranks before them. Default 0 for all.
    virtual int32_t getParameterApplyRank(int32_t index);                                       // 90 [any]
    // Whether readState takes the record (answers a positive count), judged without reading it into
    // the effect: for callers that keep a record only when the reader accepts it (a program slot that
    // is not loaded yet, a load that must change nothing when refused). readState refuses what this
    // refuses, and data shorter than 4 bytes in any case; an effect that refuses more overrides this.
    // Default: any data of at least 4 bytes (the reader takes the older record without magic too).
    virtual bool acceptsState(const uint8_t* data, int32_t length);                             // 91 [any]
    // clang-format on

protected:
    // Element (row, index) of the value table. Atomic, so that a host thread reading a value while
    // another one writes it reads the old or the new value.
    std::atomic<float>& valueAt(int32_t row, int32_t index) { return values[row * parameterCount + index]; }
    // Row holding parameter index in the current setting (0 for shared parameters).
    int32_t storageRow(int32_t index);

    ZTHostCallback hostCallback = nullptr;
    void* hostContext = nullptr;
    int32_t creatorValue1;
    int32_t creatorValue2;
    int32_t settingCount;
    int32_t parameterCount;
    int32_t effectValue1;
    int32_t effectValue2;
    int32_t inputChannels = 0;
    int32_t outputChannels = 0;
    // Bumped by host threads, read by the editor's refresh: a relaxed atomic, since it only tells
    // that something changed (the values themselves are atomics of their own).
    std::atomic<int32_t> changeCount{0};
    float sampleRate = 44100.0f;
    int32_t maxBlockSize = 2048;
    bool valuesBuilt = false;
    // parameterCount x (settingCount + 2): settings, announced, clipboard
    std::atomic<float>* values = nullptr;
    int32_t* parameterIds = nullptr;
    // Written where the setting or the bypass changes (a host's audio thread in formats that automate
    // there), read by every value access on other threads: atomic, like the values.
    std::atomic<int32_t> currentSetting{0};
    bool clipboardValid = false;
    std::atomic<bool> bypassed{false};
    // Set from the host's audio thread and from the editor's idle tick alike (lock-free).
    std::atomic<float> tempo{0.0f};
    bool ready = false;
    uint8_t* undoBuffer = nullptr; // 33 slots of undoRecordSize bytes: ring 0..31, scratch 32
    int32_t undoRecordSize = 0;
    int32_t undoneSteps = 0;
    int32_t undoHead = 0;
    int32_t undoCount = 0;
    int32_t lastEditIndex = -1;
    uint32_t lastEditTime = 0;
    ZTEditorFactory editorFactory = nullptr;
};
