#pragma once

// Zip archives written by minizip's own writer, for tests that unpack them.
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

#include <minizip/zip.h>

// A zip archive of named entries; `linkEntry` is stored as a symbolic link.
inline QByteArray Archive(const std::vector<std::pair<const char*, QByteArray>>& entries,
                          const char* linkEntry = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        if (linkEntry && std::string(name) == linkEntry)
            info.external_fa = (0120777u << 16);
        EXPECT_EQ(zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return ReadFile(path);
}
