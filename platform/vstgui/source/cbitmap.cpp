#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/coffscreencontext.h"

#include "platform.h"

#include <cairo.h>
#include <sys/mman.h>

#include <cmath>
#include <cstddef>

namespace VSTGUI {

namespace {

// A bitmap's pixels lie in a mapping of their own, unmapped when cairo lets go of the
// surface: freed to the heap, a view's layers would stay resident after its editor
// closed, as the allocator keeps large blocks it has seen freed for later use.
struct Mapping {
    void* data;
    std::size_t bytes;
};

const cairo_user_data_key_t mappingKey{};

void unmap(void* mapping)
{
    auto* m = static_cast<Mapping*>(mapping);
    munmap(m->data, m->bytes);
    delete m;
}

cairo_surface_t* createImage(int width, int height)
{
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (width <= 0 || height <= 0 || stride <= 0)
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height); // cairo's own error surface
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // Fresh anonymous pages read as zero: a transparent image.
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data),
                                                                   CAIRO_FORMAT_ARGB32, width, height, stride);
    auto* mapping = new Mapping{data, bytes};
    if (cairo_surface_set_user_data(surface, &mappingKey, mapping, unmap) != CAIRO_STATUS_SUCCESS)
        unmap(mapping); // an error surface, which never touches the pixels
    return surface;
}

} // namespace

CBitmap::CBitmap(const CPoint& size, double scaleFactor)
    : size(size), scaleFactor(scaleFactor), surface(createImage(static_cast<int>(std::ceil(size.x * scaleFactor)),
                                                                static_cast<int>(std::ceil(size.y * scaleFactor))))
{
    cairo_surface_set_device_scale(surface, scaleFactor, scaleFactor);
}

CBitmap::~CBitmap() noexcept { cairo_surface_destroy(surface); }

bool CBitmap::isValid() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }

SharedPointer<COffscreenContext> COffscreenContext::create(const CPoint& size, double scaleFactor)
{
    if (!(size.x > 0 && size.y > 0 && scaleFactor > 0))
        return nullptr;
    auto bitmap = makeOwned<CBitmap>(size, scaleFactor);
    if (!bitmap->isValid())
        return nullptr;
    cairo_t* cr = cairo_create(bitmap->getSurface());
    SharedPointer<COffscreenContext> context = owned(new COffscreenContext(bitmap, cr));
    cairo_destroy(cr); // the context holds its own reference
    return context;
}

COffscreenContext::COffscreenContext(SharedPointer<CBitmap> bitmap, cairo_t* cairo)
    : CDrawContext(cairo, CRect(0, 0, bitmap->getWidth(), bitmap->getHeight()), Platform::newSurfaceSerial()),
      bitmap(std::move(bitmap))
{ }

} // namespace VSTGUI
