#pragma once
// The layouts of the RIP panels ("EditorPanelVARORIP", "EditorPanelDirectOutput",
// "EditorPanelRIP", "EditorPanelVARORIPDigital", "EditorPanelDirectOutputDigital"),
// registered once with the kit's layout registry. Controls that store carry
// their tags; read-only fields, boxes and the busy bar carry their property
// names as object names.

namespace rippanel {

void RegisterRipLayouts();

}  // namespace rippanel
