/*
 * Makes a source the QObject child of its presenter, so Qt deletes it along with the presenter,
 * and enters it in the presenter's list.
 */
#include "platform/ui/CoreInkIndependentInputSource.h"

#include "platform/ui/InkPresenter.h"

namespace mq::platform {

CoreInkIndependentInputSource::CoreInkIndependentInputSource(platform::InkPresenter& presenter)
    : QObject(&presenter), _presenter(presenter) {}

CoreInkIndependentInputSource* CoreInkIndependentInputSource::Create(platform::InkPresenter& presenter) {
    auto* source = new CoreInkIndependentInputSource(presenter);
    presenter._independentSources.append(source);
    return source;
}

} // namespace mq::platform
