// ktXVID: the MPEG-4 part 2 video decoder over xvidcore. Each chunk of the video stream is
// decoded straight into the movie's Frame (4 bytes a pixel, B, G, R, A, top row first).
#pragma once

#include <xvid.h>

#include "core/ktList.h"
#include "media/ktCodec.h"

class ktMovie;

class ktXVID : public ktCodec {
 public:
  explicit ktXVID(ktMovie* movie);
  ~ktXVID() override;

  // Starts xvidcore and a decoder that takes its size from the stream; the result of the
  // decoder's creation (0 = ok). The output stride is the width of the movie's Frame.
  int Init(void* record) override;
  // Reads one whole chunk and decodes it (a keyframe chunk holds the VOL and then the picture,
  // so several calls of DecodeData). Always KTCODEC_USED: one chunk per picture.
  int Decode(ktFile* file, void* out) override;
  // One call of the decoder over data; the bytes it used, or a negative error. A VOL whose
  // picture size differs from Frame's turns the output off until a VOL that fits comes.
  int DecodeData(const void* data, int size, void* out) override;
  // Destroys the decoder (the handle becomes NULL); Init may follow.
  virtual void Release();
  // Pictures written into the output since Init. With B-frames the decoder gives each picture
  // one chunk late, so this is how a reader tells a new picture from a chunk that gave none.
  int GetPicturesOut() const { return picturesOut; }

 protected:
  ktMovie* movie;
  xvid_gbl_init_t global;
  xvid_dec_create_t create;
  xvid_dec_frame_t frame;
  xvid_dec_stats_t stats;
  void* handle = nullptr;
  int stride = 0;           // Frame's width x 4
  bool sizeFits = true;     // the last VOL's size is Frame's
  int picturesOut = 0;
  kt::List<char> chunk;     // the chunk being decoded, with zero padding behind it
  // xvidcore writes odd picture sizes rounded up to even; such pictures go through here.
  kt::List<char> scratch;
  int scratchStride = 0;
};
