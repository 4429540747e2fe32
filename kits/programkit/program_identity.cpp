#include "kits/programkit/program_identity.h"

#include "kits/programkit/first_exposure.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>

#include <memory>

namespace formkit {

namespace {

// The program's icon, read from the resources the first time anything draws it or asks its
// sizes. Reading the PNGs takes a few milliseconds that a window needs not wait for where
// the platform never asks for the icon (offscreen, Wayland).
class DeferredIconEngine final : public QIconEngine
{
public:
    explicit DeferredIconEngine(QString desktopId)
        : m_icon(std::make_shared<Icon>(Icon{std::move(desktopId), {}}))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("formkit.deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    struct Icon
    {
        QString desktopId;
        QIcon read;
    };

    const QIcon& icon() const
    {
        if (m_icon->read.isNull()) {
            // Up to 128: the X11 platform leaves the 256 pixel image out of a window's icon
            // (too large for one request), so reading it would only cost time; the desktop
            // entry's icon theme has it.
            // Read as PNG by name: a reader left to find the format by itself loads every
            // image plugin to ask it first, which costs more than the reading.
            for (const int size : {16, 24, 32, 48, 64, 128}) {
                QImageReader reader(
                    QStringLiteral(":/icons/%1/%2.png").arg(m_icon->desktopId).arg(size),
                    QByteArrayLiteral("png"));
                reader.setAutoDetectImageFormat(false);
                if (const QImage image = reader.read(); !image.isNull())
                    m_icon->read.addPixmap(QPixmap::fromImage(image));
            }
        }
        return m_icon->read;
    }

    // Shared by the copies Qt makes, so the files are read once.
    std::shared_ptr<Icon> m_icon;
};

} // namespace

void identifyProgram(const QString& name, const QString& desktopId)
{
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(desktopId);
    // Given once a first window is on the screen: where the platform reads a window's icon
    // as it makes the window (X11), reading it first would hold that window back.
    afterFirstExposure(nullptr, [desktopId] {
        QApplication::setWindowIcon(QIcon(new DeferredIconEngine(desktopId)));
    });
}

} // namespace formkit
