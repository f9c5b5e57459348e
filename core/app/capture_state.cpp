/*
 * Owns the capture services and replaces them on request; the swap destroys the former set, so
 * references from an earlier capture() call end with it.
 */
#include "core/app/capture_state.h"

#include "core/app/unavailable_capture_services.h"
#include "core/capture/capture_temp_folder.h"

namespace orbvane {

CaptureState::CaptureState(Clock& clock)
    : _captureTemp(std::make_unique<CaptureTempFolder>(clock)), _capture(std::make_unique<UnavailableCaptureServices>())
{
}

CaptureState::~CaptureState() = default;

void CaptureState::setCaptureServices(std::unique_ptr<CaptureServices> capture)
{
    _capture = std::move(capture);
}

} // namespace orbvane
