#pragma once

#include <QString>
#include <QTemporaryFile>
#include <memory>

// A file written aside and then put in place of the one chosen, for exports. The part is made in
// the chosen file's folder (so putting it in place is one rename within one file system) under a
// random name, created anew (never through a link another user may have planted in a folder all
// can write) and owner-only: 0600 whatever the umask, as an export of the academy's records is as
// private as its database. Putting it in place replaces a link at the chosen name rather than
// writing through it. A part not put in place is removed.
class PartFile {
public:
    explicit PartFile(const QString& target);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // False when no part could be made; error() says why.
    bool isOpen() const;
    // The part as it was created, for writing here: no name is looked up again.
    QIODevice& device();
    // The part's name, for a writer that opens files by name (a library); the part is closed.
    QString closedPath();
    // Replaces the chosen file with the part; false with error() set when it cannot.
    bool putInPlace();
    QString error() const { return m_error; }

private:
    void release();

    const QString m_target;
    std::unique_ptr<QTemporaryFile> m_part; // null once released
    QString m_name;                         // the part's, once released
    bool m_placed = false;
    QString m_error;
};
