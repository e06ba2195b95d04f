#pragma once
// The application every widget test runs in: Qt on the offscreen platform
// (unless the environment chooses another, as the Xvfb runs do), with the
// library's Qt environment installed; and the error reports the widgets make.

#include <QApplication>
#include <QImage>

#include <string>
#include <vector>

namespace PavexWidgetsTesting {

// The reports made since the last Clear.
std::vector<std::string>& Reports();
void ClearReports();

// Saves a grab for review under the test's working folder; its path.
std::string SaveGrab(const QImage& image, const std::string& name);

} // namespace PavexWidgetsTesting
