"""A real kernel for each test (see ``kernel_session``), or one for a module's tests
(``module_kernel``) where each test starts from a namespace it empties itself."""
import pytest


def _a_kernel():
    from kernel_session import Kernel

    kernel = Kernel()
    try:
        yield kernel
    finally:
        kernel.close()


kernel = pytest.fixture(_a_kernel, name="kernel")
module_kernel = pytest.fixture(_a_kernel, scope="module", name="module_kernel")
