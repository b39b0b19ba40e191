#pragma once
#include <QByteArray>
#include <QImage>
#include <QWidget>

// A picture control: draws its picture stretched to its own size. It can keep the encoded bytes
// that the picture was decoded from, so a caller can save them unchanged.
class ImageBox : public QWidget {
    Q_OBJECT
public:
    explicit ImageBox(QWidget *parent = nullptr);

    void setPicture(const QImage &picture, const QByteArray &encoded = QByteArray());
    void clear();
    const QImage &picture() const { return m_picture; }
    const QByteArray &encoded() const { return m_encoded; }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_picture;
    QByteArray m_encoded;
};
