#include "widgets/PageNaming.h"

#include <QWidget>

namespace klt {

void PrefixControlNames(QWidget* page, const QString& prefix) {
    const auto children = page->findChildren<QObject*>();
    for (QObject* child : children) {
        const QString name = child->objectName();
        // Names starting with "qt_" belong to the toolkit's own inner widgets.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        child->setObjectName(prefix + name);
    }
}

} // namespace klt
