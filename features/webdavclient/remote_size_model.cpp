#include "features/webdavclient/remote_size_model.h"

namespace orbvane {

RemoteSizeModel::RemoteSizeModel(QString title, QString calculating, QObject* parent)
    : ValueNotifier(RemoteSizeView{std::move(title), std::move(calculating)}, parent)
{
}

void RemoteSizeModel::finish(QString text, QString size, std::optional<int> items)
{
    RemoteSizeView view = state();
    view.text = std::move(text);
    view.done = true;
    view.size = std::move(size);
    view.items = items;
    publish(view);
}

} // namespace orbvane
