// ktMPG: the movie container for MPEG program streams (".mpg") with a system header. It lists
// the streams the system header names and decodes the video stream with libmpeg2, fed the
// payloads of the stream's packets. The decoded pictures stay in libmpeg2's buffers: the movie
// makes no texture and no sound buffer, decodes no sound and never reaches an end, so a program
// stream runs on its decode thread without being seen or heard. GetPicture gives the picture
// libmpeg2 shows, for tools that look at it.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "media/ktMovie.h"

struct mpeg2dec_s;
struct mpeg2_info_s;
struct mpeg2_fbuf_s;

class ktMPG : public ktMovie {
 public:
  // One stream the system header lists.
  struct defStream {
    int id = 0;             // the start-code byte of its packets: 0xC0 audio, 0xE0 video, ...
    int bound = 0;          // its buffer size bound in bytes
    int filePos = 0;        // where the search for its next packet starts
    int byteCount = 0;      // the payload bytes last read
    unsigned char* data = nullptr;  // the packet buffer's bytes
    kt::List<unsigned char> packet;  // grown to the largest payload read
  };

  ktFile* file = nullptr;  // the same object as File
  unsigned char scan[2048];
  int scanIndex = 2048;
  int scanCount = 0;
  int fileSize = 0;
  mpeg2dec_s* decoder = nullptr;
  const mpeg2_info_s* info = nullptr;
  kt::List<defStream*> streams;  // owned
  defStream* video = nullptr;    // the first stream with an id of E0 to EF
  int Pictures = 0;   // pictures completed by libmpeg2 (its slice state) since Open
  int Shown = 0;      // pictures libmpeg2 has given out for display since Open
  bool VideoEnded = false;  // the video's packets are used up and its last picture shown

  ktMPG();
  ~ktMPG() override;

  // Finds the system header (past pack headers and any other start codes), lists the streams
  // and decodes the first picture. False, closed and logged, when the file does not open, has no
  // system header or lists no stream.
  bool Open(const char* path, bool stream) override;
  void Close() override;
  void Rewind() override {}
  // The next picture of the video stream, when there is one; never an end.
  bool DecodeFrame() override;
  void SetAudioBufferSize(int bytes) override { ktMovie::SetAudioBufferSize(bytes); }
  // 0: the video stream's bound; 1: the first other stream's; 0 otherwise or when missing.
  int GetSuggestedBufferSize(int stream) override;
  // Frame, opaque black: blank at the first sequence's picture size.
  void* GetVideoBuffer(int* size) override;

  // Decodes until libmpeg2 completes a picture (true); false when the stream gives no more.
  virtual bool DecodeVideo(defStream* s);
  // The start code at or after the file position; the file is left at its 00 00 01. -1 at the
  // end of the file.
  virtual int NextStartCode();
  // Lists the streams of the system header at the file position.
  virtual void ParseSystemHeader();
  // The payload of the stream's next packet into its buffer; its length, 0 when there is none.
  virtual int ReadPacket(defStream* s);

  // The picture libmpeg2 shows now, as B, G, R, A (BT.601 studio range), into `out` at the
  // sequence's picture size; false when it shows none.
  bool GetPicture(ktImage* out);
  // One row of GetPicture: w pixels of the planes' rows into `to`; a chroma sample covers two
  // pixels across when sx is 1, one when 0.
  static void ConvertRow(const uint8_t* Y, const uint8_t* U, const uint8_t* V, int w, int sx, uint32_t* to);

  static const int kMaxSide = 8191;

 private:
  // Bytes at pos into buffer; how many could be read.
  int ReadAt(int pos, unsigned char* buffer, int n);
  static bool SizeAllowed(int w, int h);
  // Counts libmpeg2's display buffer as shown and keeps it for GetPicture.
  void Show();
  const mpeg2_fbuf_s* shownBuffer = nullptr;  // the picture shown last; null once a new sequence begins
  int sequencePictures = 0;  // pictures decoded since the last sequence header
  bool ended = false;    // the sequence end code went to libmpeg2
  bool invalid = false;  // libmpeg2 found the stream invalid (logged once)
  bool fieldRefused = false;  // a field picture was refused (logged once)
  bool frameFilled = false;  // Frame was made opaque black (GetVideoBuffer)
};
