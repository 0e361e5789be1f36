import { typedNumberWalks, underLocale } from './typedNumbers'

underLocale('de-DE', 'de_DE.UTF-8')
typedNumberWalks('German')
