/*
 * Loads the file's metadata blocks into a libFLAC chain, edits the first comment block in memory,
 * then writes the chain back. An error before that write leaves the file as it was.
 */
#include "FlacComments.h"

#include <FLAC/metadata.h>
#include <sys/stat.h>

#include <memory>

namespace cli {

std::string WriteFlacComments(const std::string& path, const std::vector<std::string>& comments) {
  const std::unique_ptr<FLAC__Metadata_Chain, decltype(&FLAC__metadata_chain_delete)> chain(
      FLAC__metadata_chain_new(), FLAC__metadata_chain_delete);
  const std::unique_ptr<FLAC__Metadata_Iterator, decltype(&FLAC__metadata_iterator_delete)>
      iterator(FLAC__metadata_iterator_new(), FLAC__metadata_iterator_delete);
  if (!chain || !iterator) return "out of memory";
  const auto failed = [&] {
    return std::string(FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain.get())]);
  };
  if (!FLAC__metadata_chain_read(chain.get(), path.c_str())) return failed();
  FLAC__metadata_iterator_init(iterator.get(), chain.get());
  FLAC__StreamMetadata* block = nullptr;
  // The iterator starts on the first block, so that block is tested before any advance. The block
  // found still belongs to the chain and is not deleted here.
  do {
    if (FLAC__metadata_iterator_get_block_type(iterator.get()) ==
        FLAC__METADATA_TYPE_VORBIS_COMMENT) {
      block = FLAC__metadata_iterator_get_block(iterator.get());
    }
  } while (block == nullptr && FLAC__metadata_iterator_next(iterator.get()));
  if (block == nullptr) return "the file has no comment block";
  // Dropping to 0 entries keeps the block's vendor string.
  if (!FLAC__metadata_object_vorbiscomment_resize_comments(block, 0)) return "out of memory";
  for (const std::string& comment : comments) {
    // The entry only borrows the string's bytes; the true passed to append makes libFLAC copy
    // them.
    FLAC__StreamMetadata_VorbisComment_Entry entry{
        static_cast<FLAC__uint32>(comment.size()),
        reinterpret_cast<FLAC__byte*>(const_cast<char*>(comment.data()))};
    if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true)) {
      return "a field is not NAME=value: " + comment;
    }
  }
  struct stat before {
  }, after{};
  if (stat(path.c_str(), &before) != 0) return "the file is gone";
  // With padding, a block that shrinks leaves the audio where it is.
  if (!FLAC__metadata_chain_write(chain.get(), true, false)) return failed();
  // When the blocks outgrow their old space, libFLAC writes a temporary file and renames it over
  // path. That changes the inode, and a descriptor opened earlier would still refer to the
  // replaced file.
  if (stat(path.c_str(), &after) != 0 || after.st_ino != before.st_ino ||
      after.st_dev != before.st_dev) {
    return "libFLAC wrote another file rather than this one";
  }
  return "";
}

}  // namespace cli
