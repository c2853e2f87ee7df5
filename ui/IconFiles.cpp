/*
 * Serves a Qt icon from a set of square picture files. The files are sorted by size once; a
 * request picks one by index, and that file is decoded into the slot of the same index and scaled
 * to fit. paint() goes through pixmap(), which takes its size from actualSize().
 */
#include "ui/IconFiles.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

IconFiles::IconFiles(std::vector<File> files, int largestListed)
    : files_(std::move(files)), largestListed_(largestListed) {
    // Best() takes the first file that is large enough, so it needs ascending sizes. The slots of
    // images_ share these indexes, so files_ must keep this order afterwards.
    std::sort(files_.begin(), files_.end(),
              [](const File& a, const File& b) { return a.size < b.size; });
    images_.resize(files_.size());
}

// Needs at least one file; actualSize() and pixmap() return before calling it when there are none.
std::size_t IconFiles::Best(int side) const {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].size >= side) return i;
    }
    return files_.size() - 1;
}

const QImage& IconFiles::Image(std::size_t index) {
    // A file that cannot be read leaves a null image in its slot and is not tried again.
    if (!images_[index]) images_[index] = QImage(files_[index].path);
    return *images_[index];
}

QSize IconFiles::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    if (files_.empty()) return QSize();
    const int side = std::min(size.width(), size.height());
    const int have = files_[Best(side)].size;
    // A small picture is not blown up: with files of 16 and 32, a request for 24 gives 24 from the
    // larger file, and one for 48 gives 32.
    return have >= side ? QSize(side, side) : QSize(have, have);
}

QPixmap IconFiles::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    if (files_.empty() || size.isEmpty()) return QPixmap();
    const QSize wanted = actualSize(size, mode, state);
    const QImage& image = Image(Best(wanted.width()));
    if (image.isNull()) return QPixmap();
    QPixmap picture =
        QPixmap::fromImage(image.size() == wanted ? image
                                                  : image.scaled(wanted, Qt::KeepAspectRatio,
                                                                 Qt::SmoothTransformation));
    if (mode != QIcon::Normal && qApp != nullptr) {
        // Greyed and selected looks as the style makes them for any icon.
        QStyleOption option;
        option.palette = QApplication::palette();
        const QPixmap styled = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        if (!styled.isNull()) picture = styled;
    }
    return picture;
}

void IconFiles::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
    // At ratio 2 a 16 by 16 rect asks for 32 pixels; setting the ratio on the picture makes those
    // count as 16 again when drawn.
    QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, picture);
}

QList<QSize> IconFiles::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (const File& file : files_) {
        if (file.size <= largestListed_) sizes.append(QSize(file.size, file.size));
    }
    return sizes;
}

QIconEngine* IconFiles::clone() const {
    return new IconFiles(*this);
}

QString IconFiles::key() const {
    return QStringLiteral("IconFiles");
}

bool IconFiles::isNull() {
    return files_.empty();
}
