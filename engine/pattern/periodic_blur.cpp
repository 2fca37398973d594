// SPDX-License-Identifier: GPL-3.0-or-later
#include "periodic_blur.hpp"

#include <algorithm>

namespace tessvane {

void HalfcomplexTransform::spectrum_of(const double* in, Workspace& workspace) const {
    // Through the workspace, whose alignment the FFTW plans were made for.
    std::copy(in, in + size(), workspace.line());
    fft_.forward(workspace);
}

void HalfcomplexTransform::forward(const double* in, double* out, Workspace& workspace) const {
    forward_each(in, workspace, [out](std::size_t k, double y) { out[k] = y; });
}

void HalfcomplexTransform::inverse(const double* in, double* out, Workspace& workspace) const {
    const std::size_t n = size();
    std::complex<double>* spectrum = workspace.spectrum();
    spectrum[0] = {in[0], 0.0};
    for (std::size_t k = 1; 2 * k < n; ++k) {
        spectrum[k] = {in[k], in[n - k]};
    }
    if (n % 2 == 0) {
        spectrum[n / 2] = {in[n / 2], 0.0};
    }
    fft_.inverse(workspace);
    std::copy(workspace.line(), workspace.line() + n, out);
}

std::vector<double> periodic_blur_transfer(double sigma, std::size_t n) {
    // Entries 0 .. n/2 of the kernel's spectrum on a circle of n samples; the rest mirror them.
    std::vector<double> transfer = wrapped_kernel_spectrum(sigma, n);
    transfer.resize(n);
    for (std::size_t k = n / 2 + 1; k < n; ++k) {
        transfer[k] = transfer[n - k];
    }
    return transfer;
}

}  // namespace tessvane
