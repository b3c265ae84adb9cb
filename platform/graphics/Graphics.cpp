#include "platform/graphics/Graphics.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"

TGraphic::~TGraphic() {
  if (FSurface) cairo_surface_destroy(FSurface);
}

int TGraphic::Width() const { return FSurface ? cairo_image_surface_get_width(FSurface) : 0; }

int TGraphic::Height() const { return FSurface ? cairo_image_surface_get_height(FSurface) : 0; }

void TGraphic::SetSurface(cairo_surface_t* ASurface) {
  if (ASurface == FSurface) return;
  if (FSurface) cairo_surface_destroy(FSurface);
  FSurface = ASurface;
}

TBitmap::TBitmap(int AWidth, int AHeight) : FWidth(std::max(AWidth, 0)), FHeight(std::max(AHeight, 0)) {
  // Cairo's size limit, checked here so that a bitmap that cannot exist fails where it is made.
  if (FWidth > 32767 || FHeight > 32767)
    throw EGraphicError("Cannot create a bitmap of " + std::to_string(FWidth) + " x " + std::to_string(FHeight) +
                        ": too large");
}

TBitmap::~TBitmap() = default;

cairo_surface_t* TBitmap::Surface() const {
  if (FSurface) return FSurface;
  // Cairo documents new image surfaces as zero-filled: transparent black.
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FWidth, FHeight);
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
    std::string LWhy = cairo_status_to_string(cairo_surface_status(S));
    cairo_surface_destroy(S);
    throw EGraphicError("Cannot create a bitmap of " + std::to_string(FWidth) + " x " + std::to_string(FHeight) +
                        ": " + LWhy);
  }
  if (FSolid) {
    cairo_t* Cr = cairo_create(S);
    cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
    CairoSetColor(Cr, *FSolid);
    cairo_paint(Cr);
    cairo_destroy(Cr);
    cairo_surface_flush(S);
  }
  const_cast<TBitmap*>(this)->SetSurface(S);
  return FSurface;
}

void TBitmap::SetSolid(TColor APlain) { FSolid = APlain; }

TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>(*this);
  return *FCanvas;
}

void TBitmap::Changed() { cairo_surface_mark_dirty(Surface()); }

namespace {
struct TPngReader {
  const unsigned char* Pos;
  std::size_t Left;
};

cairo_status_t ReadPng(void* AClosure, unsigned char* AData, unsigned int ALength) {
  auto* R = static_cast<TPngReader*>(AClosure);
  if (ALength > R->Left) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(AData, R->Pos, ALength);
  R->Pos += ALength;
  R->Left -= ALength;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

TPngImage::TPngImage(std::string_view AData) : FData(AData) {
  static const unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (FData.size() < sizeof Signature || std::memcmp(FData.data(), Signature, sizeof Signature) != 0)
    throw EGraphicError("Invalid PNG data");
  TPngReader LReader{reinterpret_cast<const unsigned char*>(FData.data()), FData.size()};
  cairo_surface_t* S = cairo_image_surface_create_from_png_stream(ReadPng, &LReader);
  cairo_status_t LStatus = cairo_surface_status(S);
  if (LStatus != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(S);
    throw EGraphicError(std::string("Invalid PNG data: ") + cairo_status_to_string(LStatus));
  }
  // Opaque PNGs decode as RGB24; every picture is premultiplied ARGB32.
  if (cairo_image_surface_get_format(S) != CAIRO_FORMAT_ARGB32) {
    int W = cairo_image_surface_get_width(S), H = cairo_image_surface_get_height(S);
    cairo_surface_t* A = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* Cr = cairo_create(A);
    cairo_set_source_surface(Cr, S, 0, 0);
    cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(Cr);
    cairo_destroy(Cr);
    cairo_surface_destroy(S);
    cairo_surface_flush(A);
    S = A;
  }
  SetSurface(S);
}

void TPicture::LoadFromPngData(std::string_view AData) { FGraphic = std::make_unique<TPngImage>(AData); }

TBitmap& TPicture::Bitmap(int AWidth, int AHeight) {
  if (auto* B = dynamic_cast<TBitmap*>(FGraphic.get())) return *B;
  auto LNew = std::make_unique<TBitmap>(AWidth, AHeight);
  TBitmap& L = *LNew;
  FGraphic = std::move(LNew);
  return L;
}
