#include "ProgramIcon.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>

namespace {

// Decodes the icon's sizes when the platform first asks for one: an X11 window manager is given
// every size as the window is shown, while a platform that never asks (offscreen, for one) runs
// neither the PNG decoder nor the image conversions at start.
class ProgramIconEngine final : public QIconEngine {
public:
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return decoded().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return decoded().availableSizes(mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return decoded().pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        decoded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }

private:
    const QIcon& decoded()
    {
        if (sizes_.isNull()) {
            for (const QFileInfo& size : QDir(":/icons").entryInfoList()) {
                // PNG by name: asking the image format plugins whether they know the file would
                // load every one of them, with the JPEG library, into a program that reads no
                // other image.
                QImageReader reader(size.filePath(), "png");
                reader.setAutoDetectImageFormat(false);
                sizes_.addPixmap(QPixmap::fromImage(reader.read()));
            }
        }
        return sizes_;
    }

    QIcon sizes_; // every rendered size, so that title bars and task bars each get a sharp one
};

} // namespace

void setProgramIcon()
{
    QApplication::setWindowIcon(QIcon(new ProgramIconEngine));
}
