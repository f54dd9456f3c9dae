// The pictures the dry run makes in place of remote ones are real pictures of the type their address names:
// a picture reader (Qt's, as a browser would) reads each as a grey 160 by 120 image.
#include "ecshop/sandbox/stand_in_picture.h"

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QTest>

class StandInPictureTest : public QObject {
    Q_OBJECT

private slots:
    void everyTypeReadsAsAGreyPicture();
};

void StandInPictureTest::everyTypeReadsAsAGreyPicture()
{
    const struct {
        const char* address;
        const char* format;
    } cases[] = {
        {"http://pictures.example/a.JPG?size=2", "jpeg"},
        {"http://pictures.example/p/noext", "jpeg"},
        {"http://pictures.example/a.png#top", "png"},
        {"http://pictures.example/a.gif", "gif"},
        {"http://pictures.example/a.webp", "webp"},
    };
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const auto& c : cases) {
        const std::string bytes = kc::ecshop::StandInPictureFor(c.address);
        const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (!readable.contains(QByteArray(c.format))) {
            // No reader for it here (WebP needs Qt's image-format plugins): at least its container is right.
            QVERIFY2(data.startsWith("RIFF") && data.mid(8, 8) == "WEBPVP8L", c.address);
            continue;
        }
        const QImage image = QImage::fromData(data, c.format);
        QVERIFY2(!image.isNull(), c.address);
        QCOMPARE(image.size(), QSize(160, 120));
        QCOMPARE(qGray(image.pixel(80, 60)), 0xCC);
        QCOMPARE(qGray(image.pixel(0, 0)), 0xCC);
    }
}

QTEST_MAIN(StandInPictureTest)
#include "stand_in_picture_test.moc"
