#pragma once
// The one thing a page's navigator.plugins.refresh() may ask of the browser: bring the plug-in
// folder in step. The object is handed to the refresh hook alone and is no property of any page
// object, so page script can neither call it directly nor call its QObject methods (deleteLater,
// objectName, ...).
#include <QObject>
#include <functional>
#include <utility>

namespace quillmar::browser {

class PluginRefreshChannel : public QObject {
    Q_OBJECT
public:
    PluginRefreshChannel(std::function<void()> refresh, QObject* parent)
        : QObject(parent), m_refresh(std::move(refresh)) {}

    Q_INVOKABLE void refresh() { m_refresh(); }

private:
    std::function<void()> m_refresh;
};

}  // namespace quillmar::browser
