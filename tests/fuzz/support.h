#pragma once
// What the fuzz targets share: the libFuzzer entry points, a private temporary home and the
// application object the windows need, and a reader that takes control values off an input.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fuzz {

// Once per process: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME below a fresh temporary folder (removed
// at exit), the offscreen platform, and a QApplication. Returns the folder.
QString SetUpProcess();
QString TempDir();

// Writes bytes to path, replacing the file. Aborts when that fails (a broken setup, not a finding).
void WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

// Control values from the front of the input; past its end every value is 0.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint64_t u64()
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | byte();
        return v;
    }
    QByteArray rest() const
    {
        return m_pos < m_size ? QByteArray(reinterpret_cast<const char *>(m_data) + m_pos, qsizetype(m_size - m_pos))
                              : QByteArray();
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Stops the process with a message that names the broken promise; libFuzzer keeps the input.
[[noreturn]] void Fail(const char *what, const QByteArray &detail = QByteArray());

} // namespace fuzz
