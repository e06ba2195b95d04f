# Writes the source that embeds an installer image in the installer object:
#   cmake -DINPUT=<image> -DOUTPUT=<source.cpp> -P EmbedInstallerImage.cmake
# The source defines the image's bytes, their count and their SHA-256 digest
# (InstallerImage.h), the bytes written out as they are in the file.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "INPUT and OUTPUT must be given")
endif()
file(SIZE "${INPUT}" size)
if(size EQUAL 0)
  message(FATAL_ERROR "the installer image ${INPUT} is empty")
endif()
file(READ "${INPUT}" hex HEX)
file(SHA256 "${INPUT}" digest)

# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${lines}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," digest_bytes "${digest}")

file(WRITE "${OUTPUT}.partial"
"// Generated from ${INPUT} by EmbedInstallerImage.cmake: do not edit.
#include \"InstallerImage.h\"

extern \"C\" {
alignas(16) const std::uint8_t ZorvoSearchInstaller_ImageBytes[] = {
${bytes}
};
const std::uint32_t ZorvoSearchInstaller_ImageSize = ${size}u;
const std::uint8_t ZorvoSearchInstaller_ImageSha256[32] = {${digest_bytes}};
}
")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
