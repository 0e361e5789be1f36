import { createPinia } from 'pinia'
import { createApp } from 'vue'
import App from './App.vue'
import { createAppRouter } from './router'
import { reportFailure, reportLinkFailures } from './services/failures'
// Read by the desktop window when it is closed while work runs.
import './services/longWork'
import './styles/fonts.css'
import './styles/base.css'
import './styles/print.css'

// A rejection nobody handled, or an error a component threw, would
// otherwise reach only the web view's own handling, where nobody sees it.
window.addEventListener('unhandledrejection', (event) => {
  reportFailure('Unexpected failure', event.reason)
  event.preventDefault()
})

reportLinkFailures()

const app = createApp(App)
app.config.errorHandler = (err, _instance, info) => {
  reportFailure(`Unexpected failure (${info})`, err)
}
app.use(createPinia())
app.use(createAppRouter())
app.mount('#app')
