/*
 * Gives the test program one QApplication for its whole run and collects the error reports made
 * meanwhile. The environment object registers itself with googletest during static initialisation,
 * so SetUp runs before the first test and TearDown after the last. Reports pass through Record
 * into the one list that Reports hands out, and tests clear it when they start.
 */
#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexQtEnvironment.h>

#include <Pavex/PavexContracts.h>
#include <Pavex/PavexErrorReport.h>

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <mutex>

namespace PavexWidgetsTesting {

namespace {

std::mutex s_Lock;

void Record(const std::string& where, const std::string& message)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Reports().push_back(where + ": " + message);
}

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("QT_ACCESSIBILITY", "1", 0);
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // locals would be gone when SetUp returns.
        static int argc = 1;
        static char name[] = "PavexWidgetsTests";
        static char* argv[] = {name, nullptr};
        m_Application = new QApplication(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        PavexWidgets::InstallQtEnvironment();
        Pavex::SetErrorReportHandler(&Record);
        Pavex::SetContractHandler(&Pavex::ThrowingContractHandler);
    }
    void TearDown() override
    {
        delete m_Application;
        m_Application = nullptr;
    }

private:
    QApplication* m_Application = nullptr;
};

// googletest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}

void ClearReports()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    Reports().clear();
}

std::string SaveGrab(const QImage& image, const std::string& name)
{
    const QString path = QDir::current().absoluteFilePath(QString::fromStdString(name));
    image.save(path, "PNG");
    return path.toStdString();
}

} // namespace PavexWidgetsTesting
