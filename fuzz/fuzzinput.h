#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads a fuzzer's bytes front to back: small choices first, then texts.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    // One of the locales the program is tested under.
    QLocale locale()
    {
        switch (byte() % 3) {
        case 0:
            return QLocale(QLocale::German, QLocale::Germany);
        case 1:
            return QLocale(QLocale::English, QLocale::UnitedStates);
        default:
            return QLocale::c();
        }
    }

    // A text up to the next 0xFF byte (or the end): UTF-8, or raw UTF-16 code units, which
    // reach lone surrogates and every other code unit a field can hold.
    QString text()
    {
        const bool utf16 = byte() & 1;
        const size_t start = m_pos;
        while (m_pos < m_size && m_data[m_pos] != 0xFF)
            ++m_pos;
        const size_t length = m_pos - start;
        if (m_pos < m_size)
            ++m_pos; // the separator
        const char *bytes = reinterpret_cast<const char *>(m_data + start);
        if (!utf16)
            return QString::fromUtf8(bytes, qsizetype(length));
        QString text(qsizetype(length / 2), Qt::Uninitialized);
        std::memcpy(text.data(), bytes, length / 2 * 2);
        return text;
    }

    double number()
    {
        uint8_t bytes[sizeof(double)] = {};
        for (uint8_t &b : bytes)
            b = byte();
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
