#pragma once

#include <memory>

namespace orbvane {

class CaptureServices;
class CaptureTempFolder;
class Clock;

// The capture services in use and the run's private folder their
// recordings are written to first. `clock` must outlive it.
class CaptureState {
public:
    explicit CaptureState(Clock& clock);
    ~CaptureState();
    CaptureState(const CaptureState&) = delete;
    CaptureState& operator=(const CaptureState&) = delete;

    // The note editor, the recorders, the camera, the clipboard paste and
    // the shared-items picker; by default none is available.
    CaptureServices& capture() { return *_capture; }
    void setCaptureServices(std::unique_ptr<CaptureServices> capture);
    // The run's private folder (mode 0700) for what the camera, the
    // microphone and the screen recorder write before it is copied into a
    // shared folder; removed when this goes.
    CaptureTempFolder& captureTemp() { return *_captureTemp; }

private:
    // Declared in the order of construction.
    std::unique_ptr<CaptureTempFolder> _captureTemp;
    std::unique_ptr<CaptureServices> _capture;
};

} // namespace orbvane
