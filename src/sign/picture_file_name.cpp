/*
 * Hashes an address text into a short name of fixed length.
 */
#include "sign/picture_file_name.h"

#include <openssl/sha.h>

#include <cstdio>

namespace pg {

std::string signPictureFileName(std::string_view imageURL) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(imageURL.data()), imageURL.size(), digest);
  std::string name = "sign-";
  // Two digits and the terminating NUL; eight rounds give 21 characters in all.
  char hex[3];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    name += hex;
  }
  return name;
}

}  // namespace pg
