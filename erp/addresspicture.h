#pragma once

#include <QByteArray>
#include <QString>

// The shop's address picture, sent to customers as it is: the chosen file's own bytes, kept
// unchanged once they are known to be a picture of a sensible size.
namespace AddressPicture {

// Largest file taken.
inline constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
// Most memory, in megabytes, that decoding the picture to check it may take: a small file may
// declare a picture of billions of pixels.
inline constexpr int kAllocationLimitMb = 64;

// The file's bytes, unchanged. Throws Failure, with the reason for people, when the file cannot
// be read, is larger than kMaxBytes, or does not decode as a picture in the format its
// extension names (or, without one, any format) within kAllocationLimitMb.
QByteArray Read(const QString &fileName);

} // namespace AddressPicture
