// Q_INIT_RESOURCE must be expanded outside any namespace; a static library's resources are not
// registered on their own.
#include "widgets/widget_resources.h"

#include <QtCore/qglobal.h>

void InitWidgetResources()
{
    Q_INIT_RESOURCE(widgets);
}
