#include "Module.h"

#include <QJsonObject>
#include <QPluginLoader>

namespace {

// The build an interface id names: what follows its interface's name.
QString build(const QString &iid)
{
    return iid.section(u'/', 1);
}

} // namespace

QObject *loadModuleRoot(const QString &path, const char *iid, QString *why)
{
    // Qt reads the plugin's metadata from the file, without loading it; a
    // loader going out of scope does not unload the plugin.
    QPluginLoader loader(path);
    const QString found = loader.metaData().value(QLatin1String("IID")).toString();
    if (found.isEmpty()) {
        // Qt names the file only when there is one.
        *why = loader.fileName().isEmpty() ? QStringLiteral("%1: %2").arg(path, loader.errorString())
                                           : loader.errorString();
        return nullptr;
    }
    if (found != QLatin1String(iid)) {
        *why = QStringLiteral("%1 is from another build of Tamakoro (%2, not %3)")
                   .arg(loader.fileName(), build(found), build(QLatin1String(iid)));
        return nullptr;
    }
    QObject *root = loader.instance();
    if (!root) {
        *why = loader.errorString();
        return nullptr;
    }
    if (!root->qt_metacast(iid)) {
        *why = QStringLiteral("%1 does not implement %2").arg(loader.fileName(), QLatin1String(iid));
        return nullptr;
    }
    return root;
}
