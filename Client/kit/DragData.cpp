/*
 * Carries a JSON text and a plain text together in one QMimeData and reads the JSON back by type;
 * a null pointer or an absent type gives nullopt.
 */
#include "Client/kit/DragData.h"

namespace ckit {

std::unique_ptr<QMimeData> MakeDragData(const char* type, const std::string& jsonArray,
                                        const std::string& plainText) {
  auto data = std::make_unique<QMimeData>();
  data->setData(type, QByteArray::fromStdString(jsonArray));
  data->setText(QString::fromStdString(plainText));
  return data;
}

std::optional<std::string> DragDataJson(const QMimeData* data, const char* type) {
  if (data == nullptr || !data->hasFormat(type)) return std::nullopt;
  return data->data(type).toStdString();
}

}  // namespace ckit
