#pragma once
// Our own icons by id: icons registered one by one, else the program's icon
// provider, else Qt resources ":/icons/<id>.png" (with an "@2x" partner).

#include <QIcon>
#include <functional>

namespace kit {

void RegisterIcon(int iconId, const QIcon& icon);
void SetIconProvider(std::function<QIcon(int iconId)> provider);
QIcon IconForId(int iconId);

}  // namespace kit
