/*
 * Turns Cairo drawings into PNG, JPEG, ICO, ICNS and SVG bytes, decodes PNG and JPEG back to
 * pixels, and moves bytes to and from disk. Drawn pixels live in a Surface as premultiplied ARGB32
 * words, which the raster encoders flush, convert row by row and collect in memory. The icon
 * containers wrap PNGs that are already encoded. An encoder that fails returns empty Bytes, which
 * the plan's runner reports as a failed output. The one state shared between calls is WriteFile's
 * counter for temporary names.
 */
#include "image.h"

#include <cairo-svg.h>
#include <jpeglib.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace orvanti::art {

// The context is created from surface_, so surface_ must be initialised first, and that follows
// the members' declaration order. Cairo hands out the image cleared, so pixels nobody paints keep
// alpha 0.
Surface::Surface(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Surface::~Surface() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

uint32_t* Surface::pixels() const {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
}
// Cairo gives the stride in bytes and may pad rows, so index pixels as y * stride_pixels() + x,
// not with the width.
int Surface::stride_pixels() const { return cairo_image_surface_get_stride(surface_) / 4; }
// Call before reading pixels() directly, so that pending drawing has reached memory.
void Surface::Flush() const { cairo_surface_flush(surface_); }
// Call after writing through pixels(), so that Cairo drops anything it cached about the old
// contents.
void Surface::MarkDirty() const { cairo_surface_mark_dirty(surface_); }

namespace {

// Un-premultiplies one ARGB32 pixel into r, g, b, a bytes.
inline void Unpremultiply(uint32_t p, uint8_t* rgba) {
  uint32_t a = p >> 24;
  uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  // Alpha 0 would divide by zero and alpha 255 leaves the colour as it is, so both skip the
  // division. Adding a / 2 rounds to nearest: a stored red of 64 at alpha 128 gives (16320 + 64) /
  // 128 = 128.
  if (a != 0 && a != 255) {
    r = (r * 255 + a / 2) / a;
    g = (g * 255 + a / 2) / a;
    b = (b * 255 + a / 2) / a;
  }
  // A channel stored larger than its alpha comes out above 255; the cap keeps the cast from
  // wrapping it round to a dark value.
  rgba[0] = static_cast<uint8_t>(r > 255 ? 255 : r);
  rgba[1] = static_cast<uint8_t>(g > 255 ? 255 : g);
  rgba[2] = static_cast<uint8_t>(b > 255 ? 255 : b);
  rgba[3] = static_cast<uint8_t>(a);
}

void PngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
// Nothing to flush in a memory buffer, but libpng's default flush would treat the io pointer as a
// FILE*, so an empty one is passed.
void PngFlush(png_structp) {}

// mgr must stay the first member: libjpeg only keeps a pointer to it, and JpegErrorExit casts that
// pointer back to reach jump.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg's own error_exit ends the process. This one jumps back to the setjmp in the running
// encoder or decoder, which cleans up and reports failure.
void JpegErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void JpegSilent(j_common_ptr) {}

void PutLe16(Bytes* b, uint32_t v) {
  b->push_back(v & 255);
  b->push_back((v >> 8) & 255);
}
// Low half first, so 0x00012345 is written as 45 23 01 00.
void PutLe32(Bytes* b, uint32_t v) {
  PutLe16(b, v & 0xffff);
  PutLe16(b, v >> 16);
}
void PutBe32(Bytes* b, uint32_t v) {
  b->push_back((v >> 24) & 255);
  b->push_back((v >> 16) & 255);
  b->push_back((v >> 8) & 255);
  b->push_back(v & 255);
}

}  // namespace

Bytes EncodePng(const Surface& s, bool alpha, int level) {
  s.Flush();
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  const int w = s.width(), h = s.height(), channels = alpha ? 4 : 3;
  // Built before setjmp so that a jump back from libpng stays within the vector's lifetime and the
  // return frees it.
  std::vector<uint8_t> row(static_cast<size_t>(w) * channels);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  const uint32_t* px = s.pixels();
  const int stride = s.stride_pixels();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t rgba[4];
      Unpremultiply(px[y * stride + x], rgba);
      // With three channels the copy stops before the alpha byte, so a translucent pixel keeps its
      // full colour and is not blended with anything.
      std::memcpy(&row[static_cast<size_t>(x) * channels], rgba, channels);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeJpeg(const Surface& s, int quality) {
  s.Flush();
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegSilent;
  unsigned char* mem = nullptr;
  unsigned long mem_size = 0;
  std::vector<uint8_t> row(static_cast<size_t>(s.width()) * 3);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &mem_size);
  cinfo.image_width = s.width();
  cinfo.image_height = s.height();
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&cinfo, TRUE);
  const uint32_t* px = s.pixels();
  const int stride = s.stride_pixels();
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t* src = px + static_cast<size_t>(cinfo.next_scanline) * stride;
    for (int x = 0; x < s.width(); ++x) {
      // The premultiplied channels are taken as they are, so a translucent pixel looks as if laid
      // over black.
      row[x * 3 + 0] = (src[x] >> 16) & 255;
      row[x * 3 + 1] = (src[x] >> 8) & 255;
      row[x * 3 + 2] = src[x] & 255;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(mem, mem + mem_size);
  free(mem);
  return out;
}

Bytes MakeIco(const std::vector<SizedPng>& images) {
  Bytes out;
  PutLe16(&out, 0);  // reserved
  PutLe16(&out, 1);  // icon
  PutLe16(&out, static_cast<uint32_t>(images.size()));
  // Picture data begins after the 6-byte header and one 16-byte entry per image. Two PNGs of 100
  // and 200 bytes start at 38 and 138.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const SizedPng& im : images) {
    // The size field is one byte, and 0 in it stands for 256.
    out.push_back(im.size >= 256 ? 0 : im.size);
    out.push_back(im.size >= 256 ? 0 : im.size);
    out.push_back(0);   // palette colours
    out.push_back(0);   // reserved
    PutLe16(&out, 1);   // planes
    PutLe16(&out, 32);  // bits per pixel
    PutLe32(&out, static_cast<uint32_t>(im.png.size()));
    PutLe32(&out, offset);
    offset += static_cast<uint32_t>(im.png.size());
  }
  // Same order as the entries above, since their offsets were added up in that order.
  for (const SizedPng& im : images) out.insert(out.end(), im.png.begin(), im.png.end());
  return out;
}

Bytes MakeIcns(const std::vector<SizedPng>& images) {
  Bytes body;
  for (const SizedPng& im : images) {
    const char* type = nullptr;
    switch (im.size) {
      case 16:
        type = "icp4";
        break;
      case 32:
        type = "icp5";
        break;
      case 64:
        type = "icp6";
        break;
      case 128:
        type = "ic07";
        break;
      case 256:
        type = "ic08";
        break;
      case 512:
        type = "ic09";
        break;
      case 1024:
        type = "ic10";
        break;
      default:
        // A size without a type code here fails the whole icon instead of being left out.
        return {};
    }
    body.insert(body.end(), type, type + 4);
    // An entry's length counts its own 8-byte header, so a 100-byte PNG is recorded as 108. The
    // file's total below counts its header the same way.
    PutBe32(&body, static_cast<uint32_t>(im.png.size() + 8));
    body.insert(body.end(), im.png.begin(), im.png.end());
  }
  Bytes out = {'i', 'c', 'n', 's'};
  PutBe32(&out, static_cast<uint32_t>(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool DecodePng(const Bytes& data, ImageInfo* info, std::vector<uint32_t>* argb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
  info->width = static_cast<int>(image.width);
  info->height = static_cast<int>(image.height);
  // Read before the format is overwritten below, because it must tell whether the file itself has
  // alpha.
  info->alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGRA;  // little-endian ARGB32, not premultiplied
  std::vector<uint32_t> px(static_cast<size_t>(image.width) * image.height);
  // The pixels are decoded even when argb is null, so an error past the header still returns
  // false. By then info is already filled, while argb is untouched.
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  if (argb) *argb = std::move(px);
  return true;
}

bool DecodeJpeg(const Bytes& data, ImageInfo* info, std::vector<uint32_t>* argb, int scale_denom) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegSilent;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_num = 1;
  // Decodes at 1/scale_denom of the size, and info reports the reduced size: a 2560-pixel width
  // with 8 gives 320.
  cinfo.scale_denom = scale_denom;
  jpeg_start_decompress(&cinfo);
  info->width = static_cast<int>(cinfo.output_width);
  info->height = static_cast<int>(cinfo.output_height);
  info->alpha = false;
  row.resize(static_cast<size_t>(cinfo.output_width) * 3);
  std::vector<uint32_t> px;
  if (argb) px.reserve(static_cast<size_t>(cinfo.output_width) * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
    if (argb)
      for (unsigned x = 0; x < cinfo.output_width; ++x)
        px.push_back(0xff000000u | (row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2]);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (argb) *argb = std::move(px);
  return true;
}

Bytes DrawSvg(int width, int height, const std::function<void(cairo_t*)>& paint) {
  Bytes out;
  cairo_write_func_t append = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* b = static_cast<Bytes*>(closure);
    b->insert(b->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_svg_surface_create_for_stream(append, &out, width, height);
  cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  // The drawing status has to be read while the context still exists.
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Finishing writes the rest of the document through append, so out is complete only from here
  // on, and the surface's status is checked afterwards to cover that write too.
  cairo_surface_finish(surface);
  ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) {
    out.clear();
    return out;
  }
  // Cairo names the drawing's group after the surface's process-wide serial
  // number ("surface1378"); the document holds no other surface, so name it
  // after nothing but the document.
  std::string text = std::regex_replace(std::string(out.begin(), out.end()),
                                        std::regex("\"surface[0-9]+\""), "\"surface1\"");
  return Bytes(text.begin(), text.end());
}

// Fits the document to the surface and draws over what is there without clearing it. The caller
// flushes before reading pixels.
bool RenderSvg(const Bytes& svg, Surface* out) {
  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(svg.data(), svg.size(), &err);
  if (h == nullptr) {
    if (err) g_error_free(err);
    return false;
  }
  RsvgRectangle viewport{0, 0, static_cast<double>(out->width()),
                         static_cast<double>(out->height())};
  bool ok = rsvg_handle_render_document(h, out->cr(), &viewport, &err);
  if (err) g_error_free(err);
  g_object_unref(h);
  return ok;
}

void DrawScaled(const Surface& from, Surface* to) {
  cairo_t* cr = to->cr();
  cairo_save(cr);
  cairo_scale(cr, static_cast<double>(to->width()) / from.width(),
              static_cast<double>(to->height()) / from.height());
  cairo_set_source_surface(cr, from.surface(), 0, 0);
  // Filter and extend belong to the source pattern, so they are set after the source is chosen.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  // Repeats the edge pixels outwards; otherwise bilinear sampling would mix transparent black into
  // the borders.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // Replaces the target's pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  to->Flush();
}

// An empty file is a success with empty bytes; a file that cannot be opened returns false and
// leaves out as it was.
bool ReadFile(const std::string& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const Bytes& data) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The result is not checked here: if the folder is missing, opening the temporary file fails and
  // that is reported. The rename then sets ec afresh.
  fs::create_directories(fs::path(path).parent_path(), ec);
  // Unique per process and call, so two runs writing the same folder never
  // share a temporary file.
  static std::atomic<unsigned> counter{0};
  std::string tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
  bool written;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    // Closing pushes out buffered bytes, so a late error such as a full disk shows in fail() only
    // after it.
    out.close();
    written = !out.fail();
  }
  // The temporary file sits in the target's folder, so the rename stays on one file system and
  // readers see either the old file or the whole new one.
  if (written) fs::rename(tmp, path, ec);
  if (!written || ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return false;
  }
  return true;
}

}  // namespace orvanti::art
