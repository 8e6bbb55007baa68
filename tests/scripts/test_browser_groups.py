"""The browser tests' hook (tests/browser/conftest.py) that keeps the tests of a file that
share a fixture wider than a test on one pytest worker: it gives them the file's xdist
group, and no other test a group. Read from a collection of generated files under the hook,
no browser started."""
import os
import pathlib
import subprocess
import sys
import textwrap

TESTS = pathlib.Path(__file__).resolve().parents[1]

# what the groups are read as by pytest-xdist once collected: the names of the item's
# "xdist_group" marks, joined
READ_GROUPS = textwrap.dedent('''
    def pytest_collection_finish(session):
        for item in session.items:
            names = sorted(str(mark.args[0]) for mark in item.iter_markers("xdist_group"))
            print("GROUP", item.nodeid, "_".join(names) or "-")
''')

FILES = {
    "test_a_page.py": '''
        import pytest

        @pytest.fixture(scope="module")
        def page():
            return "the page the file's tests go on with"

        @pytest.fixture
        def field(page):
            return page

        def test_opens(page):
            pass

        @pytest.mark.parametrize("text", ["a", "b"])
        def test_types(field, text):
            pass

        def test_own(tmp_path):
            pass

        def test_on_the_session_browser(browser):
            pass
    ''',
    "test_a_class.py": '''
        import pytest

        class TestTabs:
            @pytest.fixture(scope="class")
            def tab(self):
                return "a tab the class's tests share"

            def test_first(self, tab):
                pass

            def test_alone(self):
                pass
    ''',
    "test_an_override.py": '''
        import pytest

        @pytest.fixture
        def page():  # overrides the module-wide page of the folder's conftest
            return "a page of each test's own"

        def test_own_page(page):
            pass
    ''',
}

FOLDER_FIXTURE = textwrap.dedent('''

    @pytest.fixture(scope="module")
    def page():
        return "a page for each file"
''')


def groups(tmp_path):
    folder = tmp_path / "browser"
    folder.mkdir()
    conftest = (TESTS / "browser" / "conftest.py").read_text(encoding="utf-8")
    (folder / "conftest.py").write_text(conftest + FOLDER_FIXTURE, encoding="utf-8")
    for name, text in FILES.items():
        (folder / name).write_text(textwrap.dedent(text), encoding="utf-8")
    (tmp_path / "read_groups.py").write_text(READ_GROUPS, encoding="utf-8")
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(tmp_path), str(TESTS), os.environ.get("PYTHONPATH", "")])}
    done = subprocess.run([sys.executable, "-m", "pytest", "--collect-only", "-q", "-p", "read_groups", "-p",
                           "no:cacheprovider", "--rootdir", str(tmp_path), "-c", os.devnull, str(folder)],
                          cwd=tmp_path, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    found = [line.split()[1:] for line in done.stdout.splitlines() if line.startswith("GROUP ")]
    return {nodeid.split("browser/", 1)[1]: group for nodeid, group in found}


def test_the_tests_of_a_file_that_share_a_wider_fixture_are_one_group(tmp_path):
    assert groups(tmp_path) == {
        # a module-wide page, directly or through a fixture of each test's, each case of a table
        "test_a_page.py::test_opens": "browser/test_a_page.py",
        "test_a_page.py::test_types[a]": "browser/test_a_page.py",
        "test_a_page.py::test_types[b]": "browser/test_a_page.py",
        # a fixture of each test's, or the suite's browser: any worker
        "test_a_page.py::test_own": "-",
        "test_a_page.py::test_on_the_session_browser": "-",
        # a class-wide fixture: the tests that take it
        "test_a_class.py::TestTabs::test_first": "browser/test_a_class.py",
        "test_a_class.py::TestTabs::test_alone": "-",
        # the file's own fixture of each test's, in place of the folder's module-wide one
        "test_an_override.py::test_own_page": "-",
    }
