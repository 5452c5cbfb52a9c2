#pragma once

namespace velmo::core {

// What the shortcut recorder needs of the global hot key: while the user records a new
// combination the old one must not fire, and every way out of recording puts back the hot key
// that the setting holds by then (the new combination, or the old one after a cancel).
class HotkeyRecordingGate {
public:
    virtual ~HotkeyRecordingGate() = default;

    // Drops the registered hot key until resumeAfterRecording().
    virtual void suspendForRecording() = 0;
    // Registers the hot key from the setting's current value.
    virtual void resumeAfterRecording() = 0;
};

} // namespace velmo::core
