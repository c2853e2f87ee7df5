#pragma once

#include <QIconEngine>
#include <QImage>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

// An icon drawn at several sizes, one picture file per size, each file read the first time
// its size is wanted: the large application picture is not decoded at start-up, and a screen
// at twice the density gets the picture drawn for it rather than a blown-up small one.
class IconFiles : public QIconEngine {
  public:
    struct File {
        int size;  // width and height in pixels
        QString path;
    };

    // availableSizes() names the sizes up to `largestListed` only. A window system that takes
    // every listed size as each window is made (X11 does) then leaves the larger files unread;
    // asking for a larger size still reads and gives them.
    explicit IconFiles(std::vector<File> files,
                       int largestListed = std::numeric_limits<int>::max());

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

  private:
    // The file to draw a square of `side` pixels from: the smallest that is large enough,
    // else the largest.
    std::size_t Best(int side) const;
    const QImage& Image(std::size_t index);

    std::vector<File> files_;
    std::vector<std::optional<QImage>> images_;
    int largestListed_;
};
