#pragma once
// The transport bar's button images ("ControllerBar_Play", "ControllerBar_Pause", …), drawn in
// code. A button shows the image by name and keeps the name in its "imageName" property, so tests
// and the accessibility name tell which image it shows.

class QAbstractButton;
class QIcon;

namespace vtl {

QIcon controllerBarImage(const char* name);
void setControllerBarImage(QAbstractButton& button, const char* name);

} // namespace vtl
